// workingClass: one pass over the signed-in user's jobs waiting for recognition. Each job is
// followed until the service reports it completed, its result is stored on the back end and the
// row becomes "pdf"; image jobs become "이미지" at once. Reports through wor and worerr.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <string>

#include "jobs/recognition_road.h"

namespace plimora::jobs {

class workingClass : public QThread {
  Q_OBJECT

 public:
  workingClass(std::string user_id, long long member, QObject* parent = nullptr);
  ~workingClass() override;
  // Asks the pass to end: looked at before each job and each status request; a wait in
  // progress ends early.
  void stop();
  bool stop_requested() const { return stop_; }
  // Waits and limits of each job (tests shorten the waits).
  PollPolicy policy;

 signals:
  // (2, serial, "이") image job ready; (2, serial, "") job recognised; (1, input file, text) bad
  // page ranges; (3, input file, text) other service error; (9, "완료", "1") end of a pass that
  // finished a job.
  void wor(int code, QString key, QString text);
  void worerr(QString text);

 protected:
  void run() override;

 private:
  void pass();
  void sleep_unless_stopped(double seconds);

  std::string user_id_;
  long long member_;
  std::atomic<bool> stop_{false};
};

}  // namespace plimora::jobs
