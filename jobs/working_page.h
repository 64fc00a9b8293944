// The working page of the main window: the progress table of document jobs, the working
// animation, the outcome picture and message, and the status line; beside them the job page's
// conversion error line and column notice.
#pragma once

#include <QString>

class QLabel;
class QMovie;
class QTableWidget;

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class WorkingPage {
 public:
  explicit WorkingPage(WindowClass& window);

  // Shows the working page with the animation running and the working status line.
  void show_working();
  // Shows the working page at rest: no outcome picture, no animation, the resting texts.
  void show_resting();
  // After an outcome: the picture and message stay; the animation and the status line follow
  // whether other jobs still run.
  void show_after_outcome(bool others_running);

  void set_message(const QString& rich_text);
  void set_outcome_image(const char* file);  // suc.png, fai.png
  void clear_outcome_image();
  // Appends a job's row ('워딩중', file name) and returns its index.
  int append_progress_row(const QString& file_name);
  void set_progress(int row, const QString& text);
  void set_state(int row, const QString& state);

  void set_conversion_error(const QString& text);
  void set_column_notice(const QString& rich_text);

  QMovie* animation() const { return movie_; }
  QString status_text() const;
  QString message_text() const;

 private:
  WindowClass& window_;
  QTableWidget* table_ = nullptr;
  QLabel* animation_label_ = nullptr;
  QLabel* outcome_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* status_ = nullptr;
  QMovie* movie_ = nullptr;
};

}  // namespace plimora::jobs
