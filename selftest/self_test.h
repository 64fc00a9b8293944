// The self-test on the window's side: the question, the progress box, the word-processor test
// (a real conversion of the bundled sample result in test mode, while the window waits), the
// background thread, the results box, the log entries, the member's test flag on the back end,
// and the recommendation after sign-in.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include <QMessageBox>

namespace plimora {
class WindowClass;
}

namespace plimora::selftest {

}  // namespace plimora::selftest
#include "selftest/system_test_thread.h"
namespace plimora::selftest {

// The sample job of the word-processor test.
inline constexpr const char* kSampleJobId = "plimora-selftest-sample";
inline constexpr const char* kSampleFileName = "Plim 테스트.pdf";
// The sample's recognition result, in the resource folder.
inline constexpr const char* kSampleResultFile = "plim_test_result.json";

class SelfTest : public QObject {
  Q_OBJECT

 public:
  explicit SelfTest(WindowClass& window);
  ~SelfTest() override;

  void run_system_test();
  void check_system_test_needed();
  // The word-processor test; its result line.
  QString run_hwp_test();

  // Lets a test shorten the wait of the word-processor test and reach the thread before it starts.
  int hwp_wait_ms = 30000;
  std::function<void(SystemTestThread&)> prepare_thread;

  QMessageBox* progress_box() const { return progress_; }
  SystemTestThread* thread() const { return thread_; }
  // The last results box's text and details (for tests).
  QString last_result_detail;

 signals:
  void results_shown(const QString& result_text);

 private:
  void on_progress(const QString& name, const QString& state);
  void on_finished(const QString& result_text);
  void cancel();
  void log_results(const QString& result_text, int s, int f);
  void highlight_test_button();

  WindowClass& window_;
  QPointer<QMessageBox> progress_;
  QPointer<SystemTestThread> thread_;
};

SelfTest* self_test_of(WindowClass& window);

// Registers the window extension: the "run_system_test" handler and the sign-in recommendation.
void register_selftest_extension();

}  // namespace plimora::selftest
