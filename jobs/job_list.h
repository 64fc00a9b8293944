// The job list of the job page: 15 of the user's jobs a page, newest first, only the current
// mode's; in-place rename, delete, paging, refresh. Its fnc_changed also receives the upload
// worker's reports, and it keeps the one recognition poller of the window. Every gateway and web
// call runs on a thread of its own.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "jobs/background_calls.h"
#include "jobs/recognition_poller.h"
#include "jobs/recognition_road.h"

class QLabel;
class QMovie;
class QTableWidget;
class QTimer;

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class PdfIntake;

// One row of the list as the launcher needs it.
struct ListedJob {
  long long serial = 0;  // 일련
  QString file_name;
  QString kind;    // 작업종류
  QString status;  // 오류 as stored
  QString pdfid;
  int row = -1;
};

class JobList : public QObject {
  Q_OBJECT

 public:
  JobList(WindowClass& window, PdfIntake* intake);
  ~JobList() override;

  // Mode 0: reload the current page and select `row`; mode 1: the edit write-back of the
  // current row. `after` runs once the reload has filled the list.
  void tablere(int row, int mode, std::function<void()> after = nullptr);
  void bt_del(int row);
  void prref();
  void prre();
  void nex();
  void nexf();
  void fnc_changed(const QString& text, int flag, int row);
  void errinfo(const QString& text);
  void work_th(int code, const QString& key, const QString& text);
  void check_for_pending_jobs();
  void setup_periodic_job_check();

  int page() const { return page_; }
  void set_page(int page);
  bool refilling() const { return tup_ == 0; }
  // Jobs of the shown rows, and those of the selected rows.
  std::vector<ListedJob> shown_jobs() const { return shown_; }
  std::vector<ListedJob> selected_jobs() const;
  // The running poller, if any.
  workingClass* poller() const { return poller_; }
  bool poller_running() const;
  // Starts a poller now, or once the running one has ended.
  void restart_poller();
  // Waits and limits of the pollers started from now on (tests shorten the waits).
  PollPolicy poller_policy;
  QTimer* pending_timer() const { return pending_timer_; }
  // True while a call of the list is still running.
  bool busy() const { return calls_->busy(); }

 signals:
  // A reload has filled the list.
  void reloaded();

 private:
  void fill(const nlohmann::ordered_json& rows, int select_row);
  void write_back();
  void start_poller();

  WindowClass& w_;
  PdfIntake* intake_;
  QTableWidget* table_ = nullptr;
  QLabel* page_label_ = nullptr;
  QMovie* recognising_ = nullptr;
  QTimer* pending_timer_ = nullptr;
  BackgroundCalls* calls_ = nullptr;
  int page_ = 1;
  int tup_ = 1;
  int reload_generation_ = 0;
  std::vector<ListedJob> shown_;
  QPointer<workingClass> poller_;
  bool restart_pending_ = false;
  bool pending_check_running_ = false;
};

}  // namespace plimora::jobs
