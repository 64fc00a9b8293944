#include "jobs/conversion_launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <set>

#include "accounts/session.h"
#include "app/help_links.h"
#include "app/platform.h"
#include "jobs/service_environment.h"
#include "app/window_class.h"
#include "automation/make_automation.h"
#include "core/safe_links.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/version.h"
#include "engine/worker_support.h"
#include "jobs/local_pdf_map.h"
#include "jobs/threaded_calls.h"
#include "jobs/recognition_jobs.h"
#include "jobs/recognition_road.h"
#include "jobs/settings_controls.h"
#include "jobs/time_estimate.h"
#include "service/gateway_client.h"
#include "service/https_downloader.h"
#include "service/loop_guard_report.h"
#include "service/service_settings.h"
#include "service/statements.h"

namespace plimora::jobs {

namespace fs = std::filesystem;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString q(const std::string& s) { return QString::fromStdString(s); }

const char kStoreFailure[] = "파일 처리 중 오류가 발생했습니다. 잠시 후 다시 시도해주세요.";

// The media type of a Content-Type value, lower case, without its parameters.
std::string media_type(const std::string& content_type) {
  std::string t = content_type.substr(0, content_type.find(';'));
  t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }), t.end());
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

nlohmann::ordered_json job_id_param(const QString& text) {
  bool ok = false;
  const long long n = text.trimmed().toLongLong(&ok);
  if (ok) return n;
  return text.toStdString();
}

int column_of(QTableWidget* table, const char* header) {
  for (int c = 0; c < table->columnCount(); ++c)
    if (auto* h = table->horizontalHeaderItem(c); h && h->text() == u(header)) return c;
  return -1;
}

QString cell(QTableWidget* table, int row, int column) {
  if (column < 0) return {};
  auto* item = table->item(row, column);
  return item ? item->text().trimmed() : QString();
}

// `process_single_file`: the job's row checked and marked as being converted; on a worker thread.
struct SingleFile {
  bool launched = false;
  QString reason;  // why not
  std::string pdfid, kind;
};

SingleFile process_single_file(const GatewayQuery& query, const SelectedJob& job) {
  SingleFile out;
  try {
    const auto answer = query(sql::kJobForStart, {job_id_param(job.job_id)});
    const GatewayAnswer* row = first_row(answer);
    if (!row) out.reason = u("파일 정보 없음");
    else if (column_text(*row, "작업종류") == "해독중") out.reason = u("해독 중");
    else if (column_text(*row, "오류") == "삭제") out.reason = u("삭제된 파일");
    if (!out.reason.isEmpty()) return out;
    out.pdfid = column_text(*row, "pdfid");
    out.kind = column_text(*row, "작업종류");
    const std::string count_text = column_text(*row, "한글작업수");
    long long count = 0;
    try {
      count = count_text.empty() ? 0 : std::stoll(count_text);
    } catch (const std::exception&) {
    }
    query(sql::kMarkJobStarted, {count + 1, job_id_param(job.job_id)});
    out.launched = true;
  } catch (const std::exception& e) {
    log_error(std::string("단일 파일 처리 오류: ") + e.what());
    out.launched = false;
    out.reason = u("처리 오류");
  }
  return out;
}

void remove_unfinished(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  if (fs::remove(fs::u8path(path), ec)) log_warning("끝나지 못한 문서를 지웠습니다: " + path);
}

}  // namespace

struct ConversionLauncher::Batch {
  int id = 0;
  bool lite = false;
  engine::JobOptions base;
  engine::DocumentForm form = engine::DocumentForm::Hwp;  // the form chosen when the batch began
  std::string start_text, end_text;
  std::vector<QString> succeeded, failures;
  int running = 0;
  bool rows_done = false;
  std::string saved_folder;
  bool keep_open = true;
};

struct ConversionLauncher::Prepared {
  SelectedJob job;
  std::string pdfid, kind, source_path;
  bool page_bad = false;
  bool ok = false;
  std::string error;  // for the user, when not ok
  PagePlan plan;
};

struct ConversionLauncher::Worker {
  std::unique_ptr<WorkerResources> resources;  // outlives the thread below
  std::unique_ptr<engine::hwpwork> thread;
  std::shared_ptr<Batch> batch;
};

LaunchServices default_launch_services(WindowClass& window) {
  LaunchServices s;
  s.query = default_gateway_query();
  s.web_host = service_settings()->web_host;
  s.head = [](const std::string& url) {
    http::RequestOptions o;
    o.timeout_seconds = 5;
    o.follow_redirects = true;
    if (!session_header().empty()) o.headers.push_back(session_header());
    return http::HttpClient(service_ca_file()).head(url, o);
  };
  s.get = [](const std::string& url) {
    http::RequestOptions o;
    o.timeout_seconds = 120;
    o.follow_redirects = true;
    if (!session_header().empty()) o.headers.push_back(session_header());
    return http::HttpClient(service_ca_file()).get(url, o);
  };
  s.store_copy = [](const std::string& pdfid) { return recognition::save_json_data(*service_settings(), pdfid); };
  // The poller's fallback: the result fetched through the back end's relay, handed to its store.
  s.store_direct = [](const std::string& pdfid) -> std::string {
    const ServiceSettings settings = *service_settings();
    const http::Response fetched = recognition::fetch_result(settings, pdfid);
    if (!fetched.ok()) return "result fetch: " + fetched.failure();
    if (!nlohmann::json::accept(fetched.body)) return "result is not JSON";
    return put_stored_result(settings, pdfid, fetched.body);
  };
  s.local_pdf = [](const std::string& pdfid) { return LocalPdfMap().path_of(pdfid); };
  s.worker_resources = [](const std::string& source_path) {
    WorkerResources r;
    r.downloader = std::make_unique<HttpsDownloader>();
    if (!service_settings()->gateway_url.empty()) r.loop_guard = std::make_unique<GatewayLoopGuard>();
    r.environment.make_automation = [] { return automation::make_automation(); };
    r.environment.downloader = r.downloader.get();
    r.environment.loop_guard = r.loop_guard.get();
    apply_service_settings(r.environment, *service_settings());
    r.environment.source_path_lookup = [source_path](const std::string&) { return source_path; };
    r.environment.folders = engine::WorkerFolders::system();
    r.environment.folders.program_dir = platform().program_dir();
    r.environment.folders.desktop_dir = platform().desktop_dir();
    return r;
  };
  s.typing_rate = automation::typing_rate_characters_per_second();
  s.open_folder = [](const std::string& folder) {
    const std::string error = platform().open_folder(folder);
    if (!error.empty()) log_error("탐색기 실행 실패: " + error);
  };
  s.ask = [&window](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, &window);
    box.setDefaultButton(QMessageBox::Yes);
    window.show_box(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
  };
  s.hwp_error_box = [&window] {
    QMessageBox box(QMessageBox::Warning, u("한글 실행 오류"), u("한글 실행 오류가 발생했습니다."), QMessageBox::NoButton,
                    &window);
    box.setInformativeText(u("Plimora가 한글을 실행하지 못해 오류가 발생하였습니다. \n 이 문제가 해결되기 전에는 PDF를 새로 업로드 하지 마세요."));
    box.setDetailedText(u("1.백신 프로그램이 한글 실행을 차단할 수 있습니다. \n2. 프로그램 권한 설정의 문제일 수 있습니다.\n"
                          "3.한글 경로 설정의 문제(가장 가능성이 높습니다.).\n"));
    QPushButton* help = box.addButton(u("해결 방법 보기"), QMessageBox::ActionRole);
    QPushButton* where = box.addButton(u("실행위치 확인"), QMessageBox::ActionRole);
    box.addButton(u("닫기"), QMessageBox::RejectRole);
    window.show_box(box);
    if (box.clickedButton() == help) {
      const QString url = help_article_url(157);
      if (!is_https_link(url.toStdString())) {
        log_warning("https 주소가 아니어서 열지 않습니다: " + url.toStdString());
      } else if (!platform().open_url(url.toStdString())) {
        log_error("웹브라우저 열기 오류: " + url.toStdString());
        window.message(QMessageBox::Information, u("안내"), u("다음 링크를 직접 방문해주세요:\n") + url);
      }
    } else if (box.clickedButton() == where) {
      window.run_handler("check_system_folder_execution");
    }
  };
  s.save_path_warning = [&window](const QString& message) {
    QMessageBox box(QMessageBox::Warning, u("파일 저장 경로 경고"), u("파일 저장 위치 변경 알림"), QMessageBox::NoButton,
                    &window);
    box.setInformativeText(message);
    box.addButton(u("확인"), QMessageBox::AcceptRole);
    window.show_box(box);
  };
  s.reload_job_list = [&window] { reload_job_list(window, 0); };
  s.refresh_job_list = [&window] { refresh_job_list(window); };
  s.poller_running = [&window] {
    JobList* list = job_list(window);
    return list && list->poller_running();
  };
  s.listed_job = [&window](int row) -> std::optional<std::pair<QString, QString>> {
    if (JobList* list = job_list(window))
      for (const ListedJob& j : list->shown_jobs())
        if (j.row == row) return std::make_pair(QString::number(j.serial), j.file_name);
    return std::nullopt;
  };
  return s;
}

ConversionLauncher::ConversionLauncher(WindowClass& window, SettingsControls& settings, LaunchServices services)
    : window_(window), settings_(settings), services_(std::move(services)), page_(window),
      calls_(std::make_unique<ThreadedCalls>(this)), closing_(std::make_shared<std::atomic<bool>>(false)) {}

ConversionLauncher::~ConversionLauncher() {
  // The window is closing: rows not yet prepared are left; running jobs finish and save, and
  // their outcomes still reach the job rows.
  closing_->store(true);
  if (!workers_.empty())
    log_warning("창을 닫는 중: 한글 작업 " + std::to_string(workers_.size()) + "개가 끝나기를 기다립니다");
  finish_all();
}

bool ConversionLauncher::busy() const {
  return preparing_ > 0 || !workers_.empty() || calls_->busy();
}

void ConversionLauncher::finish_all() {
  // Reports are delivered while waiting: a worker may be waiting for the column answer.
  while (busy()) {
    QCoreApplication::sendPostedEvents(this);
    if (busy()) QThread::msleep(5);
  }
  QCoreApplication::sendPostedEvents(this);
}

void ConversionLauncher::stop_workers(unsigned long ms) {
  closing_->store(true);
  for (auto& [row, w] : workers_) {
    w->thread->stop();
    if (!w->thread->wait(ms)) log_warning("한글 작업이 끝나지 않은 채 로그아웃합니다: " + w->thread->job().options().파일명);
  }
}

void ConversionLauncher::message(QMessageBox::Icon icon, const QString& title, const QString& text) {
  if (!closing_->load()) window_.message(icon, title, text);
}

// ---- Start ----

void ConversionLauncher::hwps() {
  try {
    page_.set_conversion_error(QString());
    const std::vector<int> rows = get_selected_rows();
    if (rows.empty()) return;
    const std::vector<SelectedJob> jobs = read_rows(rows);
    if (is_lite_mode.load()) hwps_lite(jobs);
    else hwps_normal(jobs);
  } catch (const std::exception& e) {
    log_error(std::string("HWP 작업 실행 오류: ") + e.what());
    message(QMessageBox::Critical, u("오류"), u("HWP 작업 중 오류가 발생했습니다:\n") + QString::fromUtf8(e.what()));
  }
}

std::vector<int> ConversionLauncher::get_selected_rows() {
  try {
    auto* table = window_.widget<QTableWidget>("tableWidget");
    if (!table) throw std::runtime_error("no job list");
    std::vector<int> rows;
    if (QItemSelectionModel* sel = table->selectionModel(); sel && sel->hasSelection()) {
      for (const QModelIndex& i : sel->selectedRows()) rows.push_back(i.row());
      if (rows.empty()) {
        std::set<int> seen;
        for (const QModelIndex& i : sel->selectedIndexes())
          if (seen.insert(i.row()).second) rows.push_back(i.row());
      }
    }
    if (rows.empty() && table->currentRow() >= 0) rows.push_back(table->currentRow());
    if (rows.empty()) {
      message(QMessageBox::Information, u("경고"), u("선택된 파일이 없습니다."));
      return {};
    }
    if (rows.size() > 1) {
      const QString text = u("선택된 ") + QString::number(rows.size()) + u("개의 파일을 모두 처리하시겠습니까?");
      if (!services_.ask || !services_.ask(u("다중 파일 처리"), text)) return {};
    }
    return rows;
  } catch (const std::exception& e) {
    log_error(std::string("파일 선택 확인 중 오류: ") + e.what());
    message(QMessageBox::Information, u("경고"), u("선택된 파일이 없습니다."));
    return {};
  }
}

std::vector<SelectedJob> ConversionLauncher::read_rows(const std::vector<int>& rows) const {
  std::vector<SelectedJob> jobs;
  auto* table = window_.widget<QTableWidget>("tableWidget");
  if (!table) return jobs;
  const int id_col = column_of(table, "작업id"), name_col = column_of(table, "파일명"), col_col = column_of(table, "단");
  for (int r : rows) {
    SelectedJob j;
    j.list_row = r;
    j.job_id = cell(table, r, id_col);
    j.file_name = cell(table, r, name_col);
    j.columns = cell(table, r, col_col);
    if (services_.listed_job)
      if (auto listed = services_.listed_job(r)) {
        j.job_id = listed->first;
        j.file_name = listed->second;
      }
    jobs.push_back(j);
  }
  return jobs;
}

void ConversionLauncher::start_selected() {
  auto* table = window_.widget<QTableWidget>("tableWidget");
  if (!table || !table->selectionModel()) return;
  std::vector<int> rows;
  for (const QModelIndex& i : table->selectionModel()->selectedRows()) rows.push_back(i.row());
  if (rows.empty() && table->currentRow() >= 0) rows.push_back(table->currentRow());
  page_.set_conversion_error(QString());
  start_jobs(read_rows(rows));
}

void ConversionLauncher::hwps_lite(const std::vector<SelectedJob>& jobs) { start_jobs(jobs, true); }
void ConversionLauncher::hwps_normal(const std::vector<SelectedJob>& jobs) { start_jobs(jobs, false); }

void ConversionLauncher::start_jobs(const std::vector<SelectedJob>& jobs) { start_jobs(jobs, is_lite_mode.load()); }

void ConversionLauncher::start_jobs(const std::vector<SelectedJob>& jobs, bool lite) {
  if (jobs.empty()) return;
  auto batch = std::make_shared<Batch>();
  batch->id = ++next_batch_;
  batch->lite = lite;
  // Every worker option is read from the controls now; later changes do not reach this batch.
  batch->base = settings_.worker_options(batch->lite);
  batch->form = settings_.document_form();
  batch->start_text = settings_.start_page_text().toStdString();
  batch->end_text = settings_.end_page_text().toStdString();
  page_.set_column_notice(QString());
  prepare_rows(batch, jobs);
}

// On a worker thread: the row checks, the marks, the stored result and the estimate, row by row.
void ConversionLauncher::prepare_rows(std::shared_ptr<Batch> batch, std::vector<SelectedJob> jobs) {
  ++preparing_;
  LaunchServices s = services_;
  auto closing = closing_;
  const std::string start = batch->start_text, end = batch->end_text;
  const bool lite = batch->lite;
  calls_->run_posting([this, s, closing, batch, jobs, start, end, lite](auto post) {
    try {
      for (const SelectedJob& job : jobs) {
        if (closing->load()) break;
        Prepared p;
        p.job = job;
        // The row check and the mark.
        const SingleFile checked = process_single_file(s.query, job);
        post([this, batch, job, checked] { row_checked(batch, job, checked.launched, checked.reason); });
        if (!checked.launched) continue;
        p.pdfid = checked.pdfid;
        p.kind = checked.kind;
        // The page check.
        try {
          if (!start.empty() && !end.empty() && std::stoi(start) > std::stoi(end)) {
            p.page_bad = true;
            post([this, batch, p] { runing(batch, p); });
            continue;
          }
        } catch (const std::exception&) {
          p.page_bad = true;
          post([this, batch, p] { runing(batch, p); });
          continue;
        }
        // The stored result, stored again when the back end does not have it.
        try {
          const std::string url = "https://" + s.web_host + "/json/" + p.pdfid + ".json";
          const http::Response head = s.head(url);
          if (media_type(head.content_type) != "application/json") {
            const recognition::StoreOutcome copy = s.store_copy(p.pdfid);
            if (!copy.ok) {
              log_warning("서버 PHP 방식 실패, SFTP 방식으로 fallback: " + copy.failure);
              const std::string direct = s.store_direct ? s.store_direct(p.pdfid) : std::string("저장 수단 없음");
              if (!direct.empty()) {
                log_error("SFTP 업로드 실패: " + direct);
                throw std::runtime_error(kStoreFailure);
              }
            }
          }
          const http::Response got = s.get(url);
          if (!got.ok()) throw std::runtime_error("인식 결과를 받을 수 없습니다 (" + got.failure() + ")");
          nlohmann::json result;
          try {
            result = nlohmann::json::parse(got.body);
          } catch (const std::exception& e) {
            throw std::runtime_error(std::string("인식 결과를 읽을 수 없습니다 (") + e.what() + ")");
          }
          p.plan = plan_pages(result, start, end, s.typing_rate);
          // The job's PDF on this computer, for pictures cut locally: the local map's entry,
          // else an absolute `경로` of the job row (rows of older clients).
          try {
            std::string mapped = s.local_pdf ? s.local_pdf(p.pdfid) : std::string();
            std::string row_path;
            if (mapped.empty()) {
              const auto answer = s.query(sql::kJobSourcePath, {p.pdfid});
              if (const GatewayAnswer* row = first_row(answer)) row_path = column_text(*row, "경로");
            }
            p.source_path = figure_source_path(mapped, row_path);
          } catch (const std::exception&) {
            p.source_path.clear();
          }
          p.ok = true;
        } catch (const std::exception& e) {
          log_error(std::string("한글 작업 시작시 오류 2: ") + e.what());
          p.error = e.what();
        }
        post([this, batch, p] { runing(batch, p); });
      }
    } catch (const std::exception& e) {
      log_error(std::string(lite ? "Lite 모드 HWP 처리 오류: " : "일반 모드 HWP 처리 오류: ") + e.what());
    }
    post([this, batch] { batch_rows_done(batch); });
  });
}

void ConversionLauncher::row_checked(const std::shared_ptr<Batch>& batch, const SelectedJob& job, bool launched,
                                     const QString& reason) {
  if (launched) batch->succeeded.push_back(job.file_name);
  else batch->failures.push_back((job.file_name.isEmpty() ? u("알 수 없음") : job.file_name) + " (" + reason + ")");
}

void ConversionLauncher::launch_failed(const std::shared_ptr<Batch>&, const Prepared& p, const QString& why) {
  // The job never reached a worker: its row says so instead of staying '작업'.
  page_.show_after_outcome(!workers_.empty());
  page_.set_outcome_image("fai.png");
  page_.set_message(p.job.file_name.toHtmlEscaped() + u("의<br> 작업을 시작하지 못했습니다.<br>") + why.toHtmlEscaped());
  page_.set_conversion_error(p.job.file_name.toHtmlEscaped() + ": " + why.toHtmlEscaped());
  if (!p.pdfid.empty()) update_job_row(sql::kJobFailed, p.pdfid, true);
}

void ConversionLauncher::runing(const std::shared_ptr<Batch>& batch, const Prepared& p) {
  if (closing_->load()) {
    // The window closed before this job could start: its row says it did not run.
    if (!p.pdfid.empty()) update_job_row(sql::kJobFailed, p.pdfid, false);
    return;
  }
  if (p.page_bad) {
    message(QMessageBox::Information, u("경고"), u("작업 할 페이지가 이상합니다."));
    if (!p.pdfid.empty()) update_job_row(sql::kJobFailed, p.pdfid, true);
    return;
  }
  try {
    page_.show_working();
    if (!p.ok) {
      launch_failed(batch, p, q(p.error));
      return;
    }
    // A new launch replaces the last outcome: its picture goes with its message.
    page_.clear_outcome_image();
    page_.set_message(u("한글이 자동 실행됩니다. 잠시만 기다려 주세요. 그 후 Plimora가 워딩이 시작됩니다.<br>") + q(p.plan.estimate));

    engine::JobOptions o = batch->base;
    const std::string templ = engine::template_name(o.용지크기, o.h단, o.용지방향, batch->form);
    const std::string dir = services_.template_dir.empty() ? resource_dir() : services_.template_dir;
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(dir) / fs::u8path(templ), ec)) {
      log_error("한글 작업 시작시 오류 2: 템플릿 없음 " + templ);
      launch_failed(batch, p, u("변환 서식 파일이 없습니다: ") + q(templ) + u(". 프로그램을 다시 설치해 주세요."));
      return;
    }

    const int row = page_.append_progress_row(p.job.file_name);
    page_.set_column_notice(QString());
    o.행수 = row;
    o.pdfid = p.pdfid;
    bool ok = false;
    const int columns = p.job.columns.toInt(&ok);
    o.단 = ok && columns > 0 ? columns : 1;
    o.시작페이지 = p.plan.start;
    o.끝페이지 = p.plan.end;
    o.파일명 = p.job.file_name.toStdString();
    if (!batch->lite) o.작업종류 = p.kind;
    if (p.kind == "이미지") {
      o.시작페이지 = 0;
      o.끝페이지 = 0;
    }

    auto entry = std::make_unique<Worker>();
    entry->resources = std::make_unique<WorkerResources>(services_.worker_resources(p.source_path));
    if (!services_.template_dir.empty()) entry->resources->environment.template_dir = services_.template_dir;
    entry->resources->environment.form = batch->form;
    {
      // The worker is built in the batch's mode, and keeps it.
      const ModePin pin(batch->lite);
      entry->thread = std::make_unique<engine::hwpwork>(&window_, o, entry->resources->environment);
    }
    entry->batch = batch;
    engine::hwpwork* w = entry->thread.get();
    connect(w, &engine::hwpwork::request_column_choice, this, &ConversionLauncher::handle_column_choice_request_from_hwp,
            Qt::QueuedConnection);
    connect(w, &engine::hwpwork::relu, this, &ConversionLauncher::wore, Qt::QueuedConnection);
    connect(w, &engine::hwpwork::wopr, this, &ConversionLauncher::wota, Qt::QueuedConnection);
    connect(w, &engine::hwpwork::relu2, this, &ConversionLauncher::wore2, Qt::QueuedConnection);
    workers_[row] = std::move(entry);
    current_row_ = row;
    ++batch->running;
    w->start();
  } catch (const std::exception& e) {
    log_error(std::string("한글 작업 시작시 오류 2: ") + e.what());
    launch_failed(batch, p, u("작업을 시작하지 못했습니다."));
  }
}

void ConversionLauncher::batch_rows_done(const std::shared_ptr<Batch>& batch) {
  --preparing_;
  batch->rows_done = true;
  if (!batch->failures.empty() && !closing_->load())
    show_processing_result(batch->succeeded, batch->failures,
                           batch->lite ? u("Lite 모드 처리 결과") : u("다중 파일 처리 완료"));
  batch_job_ended(batch);
}

void ConversionLauncher::show_processing_result(const std::vector<QString>& succeeded,
                                                const std::vector<QString>& failures, const QString& title) {
  try {
    auto list = [](const std::vector<QString>& items) {
      QString text;
      for (std::size_t i = 0; i < items.size() && i < 5; ++i) text += items[i] + "\n";
      if (items.size() > 5) text += u("... 외 ") + QString::number(items.size() - 5) + u("개\n");
      return text;
    };
    QString text;
    if (!succeeded.empty())
      text += u("성공적으로 처리된 파일 (") + QString::number(succeeded.size()) + u("개):\n") + list(succeeded) + "\n";
    text += u("처리 실패한 파일 (") + QString::number(failures.size()) + u("개):\n") + list(failures);
    text = text.trimmed();
    if (!succeeded.empty()) message(QMessageBox::Information, title, text);
    else message(QMessageBox::Warning, u("처리 실패"), text);
  } catch (const std::exception& e) {
    log_error(std::string("결과 표시 오류: ") + e.what());
  }
}

// ---- Working page ----

void ConversionLauncher::workingg(int flag) {
  try {
    if (flag == 1 || !workers_.empty()) page_.show_working();
    else page_.show_resting();
  } catch (const std::exception& e) {
    log_error(std::string("workingg 함수 오류 : ") + e.what());
  }
}

void ConversionLauncher::hwwin() {
  window_.show_page(Page::Job);
  if (!(services_.poller_running && services_.poller_running()) && services_.refresh_job_list) services_.refresh_job_list();
}

// ---- The worker's reports ----

void ConversionLauncher::handle_column_choice_request_from_hwp(QString file, int columns, int predicted) {
  page_.set_column_notice(u("<br><b>[단 구성 확인 필요]</b> 파일: ") + file.toHtmlEscaped() + u("<br>설정: ") +
                          QString::number(columns) + u("단 / 자동예측: ") + QString::number(predicted + 1) +
                          u("단<br>PDF 단 정보 수정방법은 하단의 'PDF단 정보 수정' 버튼을 클릭해주세요.<br><br>"
                            "- 자동예측이 추측일 뿐 무조건 맞는 것은 아닙니다. -<br>- 현재 1단 예측만 시범 시행 중 입니다. -"));
  // The answer is always to go on; every waiting worker takes it.
  for (auto& [row, w] : workers_) w->thread->user_chose_to_proceed = true;
  emit window_.column_choice_interaction_done();
}

void ConversionLauncher::wota(QString text, int row) { page_.set_progress(row, text); }

void ConversionLauncher::wore(QString outcome, QString file, QString pdfid, int row) {
  std::shared_ptr<Batch> batch;
  std::string saved;
  bool keep_open = true;
  auto it = workers_.find(row);
  if (it != workers_.end()) {
    std::unique_ptr<Worker> w = std::move(it->second);
    workers_.erase(it);
    w->thread->stop();
    w->thread->wait();
    saved = w->thread->job().output_path();
    const engine::JobOptions& o = w->thread->job().options();
    keep_open = !o.백실 && !(o.자동종료.value_or(false) && o.자동실행.value_or(false));
    batch = w->batch;
  }
  if (current_row_ == row) current_row_ = -1;
  const std::string id = pdfid.toStdString();
  if (outcome == u("성공")) {
    ending(file, id);
    page_.set_state(row, u("완료"));
    page_.set_progress(row, "100%");
    if (batch && !saved.empty() && batch->saved_folder.empty()) {
      batch->saved_folder = fs::u8path(saved).parent_path().u8string();
      batch->keep_open = keep_open;
    }
  } else if (outcome == u("실패")) {
    fai(file, id);
    page_.set_state(row, u("실패"));
    remove_unfinished(saved);  // the reserved file holds the template or part of the job
  } else if (outcome == u("단")) {
    fai2(file, id);
    page_.set_state(row, u("중지"));
    remove_unfinished(saved);
  }
  page_.show_after_outcome(!workers_.empty());
  if (batch) {
    --batch->running;
    batch_job_ended(batch);
  }
}

void ConversionLauncher::ending(const QString& file, const std::string& pdfid) {
  update_job_row(sql::kJobDone, pdfid, true);
  window_.show_page(Page::Working);
  page_.set_outcome_image("suc.png");
  page_.set_message(file.toHtmlEscaped() + u("<br>작업완료 했습니다. <br>파일은 Plim완료 폴더에 파일이 저장되었습니다."));
  page_.set_conversion_error(QString());
}

void ConversionLauncher::fai(const QString& file, const std::string& pdfid) {
  update_job_row(sql::kJobFailed, pdfid, true);
  window_.show_page(Page::Working);
  page_.set_outcome_image("fai.png");
  page_.set_message(file.toHtmlEscaped() + u("의<br> 작업이 실패되었습니다.<br>해결이 안 된다면 오류 신고를 해주세요."));
}

void ConversionLauncher::fai2(const QString&, const std::string& pdfid) { update_job_row(sql::kJobStopped, pdfid, false); }

void ConversionLauncher::wore2(QString kind, QString message_text, QString, int) {
  if (closing_->load()) return;
  if (kind == u("오류")) {
    page_.set_conversion_error(message_text);
    if (services_.hwp_error_box) services_.hwp_error_box();
  } else if (kind == u("경고")) {
    if (services_.save_path_warning) services_.save_path_warning(message_text);
  }
}

void ConversionLauncher::update_job_row(const char* statement, const std::string& pdfid, bool reload) {
  GatewayQuery query = services_.query;
  const std::string id = session().id;
  const std::string sql = statement;
  calls_->run([query, sql, pdfid, id] { return query(sql, {kVersion, pdfid, id}).has_value(); },
              [this, reload](bool) {
                if (reload && !closing_->load() && services_.reload_job_list) services_.reload_job_list();
              });
}

void ConversionLauncher::batch_job_ended(const std::shared_ptr<Batch>& batch) {
  // The stand-in for the word processor staying open with the document: once the batch's last
  // job has ended, its folder opens, once.
  if (!batch->rows_done || batch->running > 0 || batch->saved_folder.empty()) return;
  const std::string folder = batch->saved_folder;
  batch->saved_folder.clear();
  if (batch->keep_open && !closing_->load() && services_.open_folder) services_.open_folder(folder);
}

}  // namespace plimora::jobs
