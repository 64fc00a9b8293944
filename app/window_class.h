// The main window: built from the Designer form Plimora.ui, it holds the page stack, the two tab
// widgets and the menu bar, navigates between pages and hosts the subsystems' handlers.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/pages.h"
#include "app/window_extension.h"

class QAction;
class QLabel;
class QMovie;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace plimora {

class WindowClass : public QMainWindow {
  Q_OBJECT

 public:
  explicit WindowClass(QWidget* parent = nullptr);
  ~WindowClass() override;

  // True when construction ran to its end without handing an error to the error dialog.
  bool initialized() const { return initialized_; }

  // Form access by object name.
  template <class T = QWidget>
  T* widget(const QString& name) const {
    return findChild<T*>(name);
  }
  QAction* action(const QString& name) const;
  QStackedWidget* page_stack() const { return stack_; }
  QTabWidget* main_tabs() const { return main_tabs_; }
  QTabWidget* settings_tabs() const { return settings_tabs_; }
  void show_page(Page page);
  Page current_page() const;

  // Title and icon for the current mode; the mode entry's text.
  static QString window_title_for_mode(bool lite);
  void apply_mode_appearance();

  // Construction steps.
  void setup_loading_animation();
  void setup_basic_events();
  void setup_mode_toggle();
  void lazy_initialize();
  void setup_advanced_ui();
  void setup_pdf_upload_buttons();
  void setup_tab_styles();
  void on_tab_changed(int index);
  void cleanup_temp_folders_async();
  QTimer* cleanup_timer() const { return cleanup_timer_; }
  QMovie* loading_movie() const { return loading_movie_; }

  void handle_initialization_error(const QString& error);

  // Help labels.
  void setup_clickable_labels();
  void setup_text_label_click(QLabel* label, const QString& label_name, const QString& url);
  void setup_image_label_click(QLabel* label, const QString& label_name, const QString& url);

  // Navigation.
  void smart_navigate(std::optional<Page> page, std::optional<int> tab, const std::function<void()>& follow_up);
  void goto_pdf_and_highlight_checkbox();
  void goto_hwp_tab3_and_highlight();
  void goto_hwp_tab4_and_highlight();
  void goto_hwp_tab5_and_highlight();
  void highlight_tab_with_effect(QWidget* tab_page, const QString& tab_name);
  void openfolder();

  // Post-sign-in setup, and the two pieces of it that are made once per window.
  void loginseting();
  void setup_signed_in_navigation();
  void setup_menu_actions();
  bool signed_in() const { return signed_in_; }

  // Named handlers of other subsystems ("hwwin", "firstwo", "workingg", "errr", "run_system_test",
  // "verck", ...). The window provides the page-showing part of "firstwo", "hwwin" and "workingg";
  // a subsystem replaces them with its full handler.
  void set_handler(const QString& name, std::function<void()> handler);
  bool run_handler(const QString& name);

  // Every message box of the window goes through this: the process's box runner
  // (run_message_box) until it is replaced here. It shows the box and returns once it is answered.
  using MessageBoxFn = std::function<void(QMessageBox& box)>;
  void set_message_box(MessageBoxFn fn) { message_box_ = std::move(fn); }
  // The same for callers that only read what each box says (every box then counts as closed).
  using MessageTextFn = std::function<void(QMessageBox::Icon, const QString& title, const QString& text)>;
  void set_message_box(MessageTextFn fn);
  // An "OK" box with an icon, a title and a text.
  void message(QMessageBox::Icon icon, const QString& title, const QString& text);
  void show_box(QMessageBox& box);

  void open_url(const QString& url);

  const std::vector<std::unique_ptr<WindowExtension>>& extensions() const { return extensions_; }

 signals:
  // The answer to a conversion worker's column check; every waiting worker goes on.
  void column_choice_interaction_done();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Dragged files go to the extensions (the PDF intake takes them on its page).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void build();
  void load_form();
  void end_program();
  void highlight_hwp_tab(int index, int n);

  std::vector<std::unique_ptr<WindowExtension>> extensions_;
  QHash<QString, std::function<void()>> handlers_;
  MessageBoxFn message_box_;
  QStackedWidget* stack_ = nullptr;
  QTabWidget* main_tabs_ = nullptr;
  QTabWidget* settings_tabs_ = nullptr;
  QMovie* loading_movie_ = nullptr;
  QTimer* cleanup_timer_ = nullptr;
  bool initialized_ = false;
  bool tab_hook_connected_ = false;
  bool signed_in_ = false;
  bool signed_in_wiring_done_ = false;
  bool menu_wiring_done_ = false;
  // Intake flags shared by the PDF intake and the upload worker.
  bool is_uploading_pdf_ = false;
  bool is_err_ = false;

 public:
  bool& is_uploading_pdf() { return is_uploading_pdf_; }
  bool& is_err() { return is_err_; }
};

}  // namespace plimora
