// Normal and lite mode in the window: the switch in the menu, the mode stored per user on the
// back end and loaded at sign-in, and what each mode looks like (title, icon, buttons, labels,
// the first main tab and the settings tabs).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "jobs/gateway_query.h"

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class ThreadedCalls;

class AppModes : public QObject {
  Q_OBJECT

 public:
  AppModes(WindowClass& window, GatewayQuery query);
  ~AppModes() override;

  // What a mode change asks of the job list: reload it with the first row selected.
  std::function<void()> reload_job_list;

  // Inverts is_lite_mode and returns the new flag.
  static bool toggle_mode();
  // The menu entry's handler.
  void toggle_application_mode();
  void setup_mode_toggle();
  void update_button_texts();
  void update_tab_settings();
  void update_ui_for_loaded_mode();
  void save_user_mode();
  // Queries the stored mode on a worker thread and applies it when it arrives; `done` runs
  // afterwards on the GUI thread either way.
  void load_user_mode(std::function<void()> done = nullptr);
  // Applies a stored value: 'lite' or 'normal' replaces the flag, anything else leaves it.
  // True when the flag changed.
  bool apply_stored_mode(const std::string& stored);

  // Waits for queries still on their way (tests, shutdown).
  void finish_calls();

 private:
  WindowClass& window_;
  GatewayQuery query_;
  std::unique_ptr<ThreadedCalls> calls_;
};

// The style sheets of the mode's buttons and label.
QString mode_button_style(bool lite, bool start_button);
QString mode_label_style(bool lite);
QString mode_first_tab_style(bool lite);

}  // namespace plimora::jobs
