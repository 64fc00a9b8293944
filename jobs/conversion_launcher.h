// The conversion launcher: turns the job list's selected rows into conversion workers (one
// hwpwork per row), and the workers' reports into job-row updates, the progress table and the
// working page. Every network call runs on a worker thread; the window never waits on one.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/downloader.h"
#include "engine/conversion_job.h"
#include "engine/hwpwork.h"
#include "engine/loop_guard.h"
#include "jobs/gateway_query.h"
#include "jobs/working_page.h"
#include "service/http_client.h"
#include "service/recognition_client.h"

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class ThreadedCalls;
class SettingsControls;

// What a worker needs beyond its options, owned for the worker's life.
struct WorkerResources {
  std::unique_ptr<Downloader> downloader;
  std::unique_ptr<engine::LoopGuardReporter> loop_guard;
  engine::ConversionEnvironment environment;
};

// Everything the launcher reaches outside the window; tests replace any of it.
struct LaunchServices {
  GatewayQuery query;
  std::string web_host;  // FTPUR
  // The stored result's check (HEAD, redirects followed, 5 s) and its fetch.
  std::function<http::Response(const std::string& url)> head;
  std::function<http::Response(const std::string& url)> get;
  // The back end copies the finished result from the recognition service.
  std::function<recognition::StoreOutcome(const std::string& pdfid)> store_copy;
  // The poller's fallback: the result fetched by the client, stored through the back end.
  // Empty on success, else what failed. Unset: there is no fallback.
  std::function<std::string(const std::string& pdfid)> store_direct;
  // The local path this computer recorded for a pdf id at upload, or empty. Unset: none.
  std::function<std::string(const std::string& pdfid)> local_pdf;
  // A worker's automation factory, downloader and folders; `source_path` is the job's PDF.
  std::function<WorkerResources(const std::string& source_path)> worker_resources;
  // Characters per second of the word processor the factory gives (for the estimate).
  double typing_rate = 1300;
  // Folder of the resource templates.
  std::string template_dir;
  // Shows a saved document's folder to the user (the word processor staying open with it).
  std::function<void(const std::string& folder)> open_folder;
  // Question box: true for Yes.
  std::function<bool(const QString& title, const QString& text)> ask;
  // The '한글 실행 오류' box and the '파일 저장 경로 경고' box.
  std::function<void()> hwp_error_box;
  std::function<void(const QString& message)> save_path_warning;
  // The job list: reload with the first row selected; the refresh that restarts the poller;
  // whether a recognition poller runs.
  std::function<void()> reload_job_list;
  // The job shown in a row of the list (serial and file name), when the list knows it.
  std::function<std::optional<std::pair<QString, QString>>(int row)> listed_job;
  std::function<void()> refresh_job_list;
  std::function<bool()> poller_running;
};

// The real services: gateway, HTTPS with the session, the automation factory, the platform.
LaunchServices default_launch_services(WindowClass& window);

// One selected row of the job list, as the launcher reads it.
struct SelectedJob {
  int list_row = -1;
  QString job_id;     // '작업id'
  QString file_name;  // '파일명'
  QString columns;    // '단'
};

class ConversionLauncher : public QObject {
  Q_OBJECT

 public:
  ConversionLauncher(WindowClass& window, SettingsControls& settings, LaunchServices services);
  ~ConversionLauncher() override;

  // The start button.
  void hwps();
  // Rows of the job list to start; empty when none or the user declined.
  std::vector<int> get_selected_rows();
  // The rows' cells.
  std::vector<SelectedJob> read_rows(const std::vector<int>& rows) const;
  // The automatic start when a recognition ends: the selected rows, without questions.
  void start_selected();
  // Starts the given rows in the current mode (the selection's, or the poller's automatic start).
  void start_jobs(const std::vector<SelectedJob>& jobs);
  // The rows in lite or normal mode: each row checked and marked (`process_single_file`), its
  // result made sure of, then one worker per row (`runing`); a result box lists the failures.
  void hwps_lite(const std::vector<SelectedJob>& jobs);
  void hwps_normal(const std::vector<SelectedJob>& jobs);

  // `workingg`: the working page, working (flag 1 or a worker registered) or resting.
  void workingg(int flag);
  // `hwwin`: the job page, refreshing the list when no poller runs.
  void hwwin();

  // Workers registered now (started, outcome not handled yet).
  int running_workers() const { return static_cast<int>(workers_.size()); }
  // True while rows are being prepared or job rows written.
  bool busy() const;
  // Sign-out: asks every worker to stop and waits for each at most `ms` milliseconds.
  void stop_workers(unsigned long ms);
  // Waits until no row is being prepared, no worker runs and every job-row write is done,
  // delivering their reports meanwhile (tests and shutdown).
  void finish_all();

  WorkingPage& page() { return page_; }
  LaunchServices& services() { return services_; }

 public slots:
  void handle_column_choice_request_from_hwp(QString file, int columns, int predicted);
  void wota(QString text, int row);
  void wore(QString outcome, QString file, QString pdfid, int row);
  void wore2(QString kind, QString message, QString pdfid, int row);

 private:
  struct Batch;
  struct Prepared;
  struct Worker;

  void prepare_rows(std::shared_ptr<Batch> batch, std::vector<SelectedJob> jobs);
  void row_checked(const std::shared_ptr<Batch>& batch, const SelectedJob& job, bool launched, const QString& reason);
  // Prepares and starts one worker once its row is ready.
  void runing(const std::shared_ptr<Batch>& batch, const Prepared& prepared);
  void start_jobs(const std::vector<SelectedJob>& jobs, bool lite);
  // The job-row updates of an outcome and what the working page shows of them.
  void ending(const QString& file, const std::string& pdfid);
  void fai(const QString& file, const std::string& pdfid);
  void fai2(const QString& file, const std::string& pdfid);
  void launch_failed(const std::shared_ptr<Batch>& batch, const Prepared& prepared, const QString& why);
  void batch_rows_done(const std::shared_ptr<Batch>& batch);
  void show_processing_result(const std::vector<QString>& succeeded, const std::vector<QString>& failures,
                              const QString& title);
  void update_job_row(const char* statement, const std::string& pdfid, bool reload);
  void batch_job_ended(const std::shared_ptr<Batch>& batch);
  void message(QMessageBox::Icon icon, const QString& title, const QString& text);

  WindowClass& window_;
  SettingsControls& settings_;
  LaunchServices services_;
  WorkingPage page_;
  std::unique_ptr<ThreadedCalls> calls_;
  std::map<int, std::unique_ptr<Worker>> workers_;
  int current_row_ = -1;
  int preparing_ = 0;
  int next_batch_ = 0;
  std::shared_ptr<std::atomic<bool>> closing_;
};

}  // namespace plimora::jobs
