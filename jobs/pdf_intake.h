// The PDF page: PDFs gathered by dialog or drop (at most ten), the intake table with its hidden
// companions (paths in listWidget, page counts in tableWidget_6) kept aligned row by row, the
// page-selection check, the button states, and the upload request that starts upClass.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QDragEnterEvent;
class QFileDialog;
class QWidget;
class QDropEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class upClass;

class PdfIntake : public QObject {
  Q_OBJECT

 public:
  explicit PdfIntake(WindowClass& window);
  ~PdfIntake() override;

  // The file dialog: several PDFs at once, titled "PDF 선택".
  static std::unique_ptr<QFileDialog> make_file_dialog(QWidget* parent);
  // Runs the dialog and returns the chosen files; tests replace it.
  std::function<QStringList()> choose_files;
  // Pause of the upload worker after each job row (tests shorten it).
  int upload_pause_ms = 1000;

  void dirse();
  bool drag_enter(QDragEnterEvent* event);
  bool drop(QDropEvent* event);
  // Adds local paths as a drop does (only on the PDF page).
  void add_dropped(const QStringList& paths);
  void pdf_table();
  void on_cell_changed(int row, int column);
  std::optional<int> page_ck(int row);
  void pdfup_set(bool all);
  void pdfupb_reset();
  void pdfupb_fi();

  // Upload request: the button's handler, the row collection, the worker start.
  void pdfup1();
  void pdfup();
  void fiup(const QStringList& files, const QStringList& pages, const QStringList& names, const QStringList& to_work,
            const QStringList& columns, int last_row);

  // Intake row status (first column); empty when the row does not exist.
  QString status(int row) const;
  void set_status(int row, const QString& text);
  int row_count() const;
  void show_message(const QString& text);
  bool upload_running() const;

 signals:
  // The upload worker's report, passed on to the job list's fnc_changed.
  void upii(QString text, int flag, int row);

 private:
  void add_paths(const QStringList& paths, bool from_drop);
  void set_upload_button_text();
  void remove_row(int row);
  void set_cursor_waiting(bool waiting);

  WindowClass& w_;
  QTableWidget* table_ = nullptr;    // tableWidget_5
  QTableWidget* counts_ = nullptr;   // tableWidget_6
  QListWidget* paths_ = nullptr;     // listWidget
  QLabel* message_ = nullptr;        // label_37
  QLabel* count_label_ = nullptr;    // label_2
  QPushButton* picker_ = nullptr;    // pushButton_15
  QPushButton* clear_ = nullptr;     // pushButton_3
  QPushButton* add_ = nullptr;       // pushButton
  QPushButton* clear_done_ = nullptr;  // pushButton_4
  QPushButton* upload_ = nullptr;    // pushButton_2
  QPushButton* start_ = nullptr;     // pushButton_7
  bool cell_handler_connected_ = false;
  bool checking_ = false;  // the page check writes the cell
  QPointer<upClass> worker_;
};

}  // namespace plimora::jobs
