// The main window built from the real form with the launch extension, over a back end kept in
// memory: a job table, stored results, and a recognition service that may still hold a result
// the back end lost. Everything the launcher reaches outside the window is recorded.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "accounts/session.h"
#include "app/platform.h"
#include "app/window_class.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwpx_reader.h"
#include "hwp/outline.h"
#include "automation/model/document_model.h"
#include "core/app_mode.h"
#include "core/resource_path.h"
#include "jobs/launch_extension.h"
#include "service/statements.h"
#include "tests/app/test_support.h"

namespace plimora::launch_test {

namespace fs = std::filesystem;

struct FakeJob {
  long long serial = 0;
  std::string pdfid, kind = "pdf", file, status, path;
  long long runs = 0;
  std::string version;
};

class FakeBackEnd {
 public:
  std::optional<GatewayAnswer> operator()(const std::string& sql, const SqlParams& p) {
    std::lock_guard<std::mutex> lock(m);
    calls.push_back({sql, p});
    if (sql == sql::kJobForStart) {
      auto it = jobs.find(serial_of(p.at(0)));
      GatewayAnswer rows = GatewayAnswer::array();
      if (it != jobs.end())
        rows.push_back({{"pdfid", it->second.pdfid},
                        {"작업종류", it->second.kind},
                        {"한글작업수", it->second.runs},
                        {"파일명", it->second.file},
                        {"오류", it->second.status}});
      return rows;
    }
    if (sql == sql::kMarkJobStarted) {
      auto& j = jobs.at(serial_of(p.at(1)));
      j.status = "작업";
      j.runs = p.at(0).get<long long>();
      return GatewayAnswer::array();
    }
    const std::pair<const char*, const char*> outcomes[] = {
        {sql::kJobDone, "완료"}, {sql::kJobFailed, "한글작업실패"}, {sql::kJobStopped, "중지"}};
    for (const auto& [statement, status] : outcomes)
      if (sql == statement) {
        for (auto& [serial, j] : jobs)
          if (j.pdfid == p.at(1).get<std::string>()) {
            j.status = status;
            j.version = p.at(0).get<std::string>();
          }
        return GatewayAnswer::array();
      }
    if (sql == sql::kJobSourcePath) {
      GatewayAnswer rows = GatewayAnswer::array();
      for (auto& [serial, j] : jobs)
        if (j.pdfid == p.at(0).get<std::string>()) rows.push_back({{"경로", j.path}});
      return rows;
    }
    if (sql == sql::kSetSettings) {
      settings.push_back(p.at(0).get<std::string>());
      return GatewayAnswer::array();
    }
    if (sql == sql::kSetDocumentForm) {
      forms.push_back(p);
      return GatewayAnswer::array();
    }
    if (sql == sql::kSetMode) {
      modes.push_back(p.at(0).get<std::string>());
      return GatewayAnswer::array();
    }
    if (sql == sql::kModeOfMember) {
      if (!stored_mode) return GatewayAnswer::array();
      return GatewayAnswer::array({{{"모드", *stored_mode}}});
    }
    return std::nullopt;
  }

  std::string status_of(long long serial) {
    std::lock_guard<std::mutex> lock(m);
    return jobs.at(serial).status;
  }
  int count(const char* statement) {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (const auto& c : calls) n += c.first == statement;
    return n;
  }

  std::mutex m;
  std::map<long long, FakeJob> jobs;
  std::map<std::string, std::string> stored;      // pdfid -> result the back end serves
  std::map<std::string, std::string> recognizer;  // pdfid -> result the service still holds
  std::vector<std::pair<std::string, SqlParams>> calls;
  std::vector<std::string> settings, modes;
  std::vector<SqlParams> forms;  // the save form's stores: form, name, member number
  std::optional<std::string> stored_mode;

 private:
  static long long serial_of(const nlohmann::ordered_json& v) {
    return v.is_number() ? v.get<long long>() : std::stoll(v.get<std::string>());
  }
};

// The worker's downloads of stored results, from the fake back end.
class FakeDownloader : public Downloader {
 public:
  explicit FakeDownloader(FakeBackEnd& b) : b_(b) {}
  DownloadResult get(const std::string& url, double) override {
    std::lock_guard<std::mutex> lock(b_.m);
    for (const auto& [pdfid, body] : b_.stored)
      if (url.find("/json/" + pdfid + ".json") != std::string::npos) return {true, 200, body, ""};
    return {false, 404, "", "HTTP 404"};
  }
  DownloadResult get_to_file(const std::string&, const std::string&, double, std::size_t) override {
    return {false, 404, "", "no pictures here"};
  }

 private:
  FakeBackEnd& b_;
};

// A result of one page: a problem with inline formulas and five choices in each of two columns.
inline std::string exam_result(int pages = 1, bool two_columns = true) {
  nlohmann::json doc{{"pages", nlohmann::json::array()}};
  for (int p = 1; p <= pages; ++p) {
    nlohmann::json lines = nlohmann::json::array();
    auto line = [&](const std::string& text, int column, int x, int y) {
      lines.push_back({{"text", text}, {"font_size", 12}, {"column", column}, {"is_handwritten", 0},
                       {"region", {{"top_left_x", x}, {"top_left_y", y}, {"width", 900}, {"height", 40}}}});
    };
    line(std::to_string(2 * p - 1) + ". 함수 $f(x)=x^{2}+2$ 에 대하여 $f(1)$ 의 값은?", 0, 150, 300);
    line("(1) 1 (2) 2 (3) 3 (4) 4 (5) 5", 0, 150, 380);
    line(std::to_string(2 * p) + ". $\\frac{1}{2}+\\frac{1}{3}$ 의 값은?", two_columns ? 1 : 0, two_columns ? 1300 : 150, 500);
    line("(1) 1 (2) 2 (3) 3 (4) 4 (5) 5", two_columns ? 1 : 0, two_columns ? 1300 : 150, 580);
    doc["pages"].push_back({{"page", p}, {"page_width", 2480}, {"page_height", 3508}, {"lines", lines}});
  }
  return doc.dump();
}

// A document model whose saves fail once typing is done, as on a full disk.
class FullDiskModel : public automation::DocumentModel {
 public:
  bool Save(const std::string&) override { return false; }
};

struct Shown {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

class LaunchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    is_lite_mode = false;
    session() = Session{};
    session().id = "tester";
    session().고유번호 = 7;
    session().pw = "session-token";
    auto recording = std::make_unique<testing::RecordingPlatform>();
    platform_ = recording.get();
    platform_->program_folder = (scratch.path() / "program").u8string();
    platform_->desktop = (scratch.path() / "Desktop").u8string();
    fs::create_directories(platform_->program_folder);
    previous_platform_ = set_platform(std::move(recording));
    clear_window_extensions();
    jobs::register_launch_extension([this](WindowClass&) { return services(); });
    window = std::make_unique<WindowClass>();
    clear_window_extensions();
    window->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      shown.push_back({icon, title, text});
    });
    ext = jobs::LaunchExtension::of(*window);
    ASSERT_NE(ext, nullptr);
    window->loginseting();
    ext->modes()->finish_calls();
  }
  void TearDown() override {
    window.reset();
    set_platform(std::move(previous_platform_));
    is_lite_mode = false;
    session() = Session{};
  }

  jobs::LaunchServices services() {
    jobs::LaunchServices s;
    s.query = [this](const std::string& sql, const SqlParams& p) { return backend(sql, p); };
    s.web_host = "backend.test";
    s.head = [this](const std::string& url) {
      std::lock_guard<std::mutex> lock(backend.m);
      http::Response r;
      for (const auto& [pdfid, body] : backend.stored)
        if (url.find("/json/" + pdfid + ".json") != std::string::npos) {
          r.status = 200;
          r.content_type = "application/json; charset=utf-8";
          return r;
        }
      r.status = 404;
      r.content_type = "text/html";
      return r;
    };
    s.get = [this](const std::string& url) {
      http::Response r;
      DownloadResult d = FakeDownloader(backend).get(url, 5);
      r.status = d.status;
      r.body = d.body;
      if (!d.ok) r.error = d.error;
      return r;
    };
    s.store_copy = [this](const std::string& pdfid) {
      std::lock_guard<std::mutex> lock(backend.m);
      recognition::StoreOutcome out;
      auto it = backend.recognizer.find(pdfid);
      if (it == backend.recognizer.end()) {
        out.failure = "서버에서 파일 처리 중 오류가 발생했습니다.";
        return out;
      }
      backend.stored[pdfid] = it->second;
      out.ok = true;
      return out;
    };
    s.local_pdf = [this](const std::string& pdfid) {
      std::lock_guard<std::mutex> lock(backend.m);
      auto it = local_paths.find(pdfid);
      return it == local_paths.end() ? std::string() : it->second;
    };
    s.worker_resources = [this](const std::string& source_path) {
      {
        std::lock_guard<std::mutex> lock(backend.m);
        worker_sources.push_back(source_path);
      }
      jobs::WorkerResources r;
      r.downloader = std::make_unique<FakeDownloader>(backend);
      r.environment.downloader = r.downloader.get();
      r.environment.web_host = "backend.test";
      const bool full = full_disk;
      r.environment.make_automation = [full]() -> std::unique_ptr<automation::HwpAutomation> {
        if (full) return std::make_unique<FullDiskModel>();
        return std::make_unique<automation::DocumentModel>();
      };
      r.environment.source_path_lookup = [source_path](const std::string&) { return source_path; };
      r.environment.folders.program_dir = program_dir_override.empty() ? platform_->program_folder : program_dir_override;
      r.environment.folders.desktop_dir = platform_->desktop;
      r.environment.folders.temp_dir = (scratch.path() / "tmp").u8string();
      fs::create_directories(r.environment.folders.temp_dir);
      return r;
    };
    s.typing_rate = 260000;
    s.template_dir = template_dir;
    s.open_folder = [this](const std::string& folder) { opened.push_back(folder); };
    s.ask = [this](const QString& title, const QString& text) {
      asked.push_back(title + ": " + text);
      return answer_yes;
    };
    s.hwp_error_box = [this] { ++hwp_error_boxes; };
    s.save_path_warning = [this](const QString& m) { save_warnings.push_back(m); };
    s.reload_job_list = [this] { ++reloads; };
    s.refresh_job_list = [this] { ++refreshes; };
    s.poller_running = [] { return false; };
    return s;
  }

  // Puts jobs into the job list the way the list shows them, and the back end's table.
  void add_job(long long serial, const std::string& file, const std::string& kind = "pdf", int columns = 2,
               bool stored = true) {
    FakeJob j;
    j.serial = serial;
    j.pdfid = "pdf-" + std::to_string(serial);
    j.kind = kind;
    j.file = file;
    backend.jobs[serial] = j;
    if (stored) backend.stored[j.pdfid] = exam_result();
    auto* table = window->widget<QTableWidget>("tableWidget");
    const int row = table->rowCount();
    table->insertRow(row);
    auto col = [table](const char* header) {
      for (int c = 0; c < table->columnCount(); ++c)
        if (table->horizontalHeaderItem(c)->text() == QString::fromUtf8(header)) return c;
      return -1;
    };
    table->setItem(row, col("종류"), new QTableWidgetItem(QString::fromStdString(kind)));
    table->setItem(row, col("파일명"), new QTableWidgetItem(QString::fromStdString(file)));
    table->setItem(row, col("단"), new QTableWidgetItem(QString::number(columns)));
    table->setItem(row, col("작업id"), new QTableWidgetItem(QString::number(serial)));
  }
  void select_rows(std::initializer_list<int> rows) {
    auto* table = window->widget<QTableWidget>("tableWidget");
    table->clearSelection();
    for (int r : rows)
      table->selectionModel()->select(table->model()->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void convert() {
    launcher()->hwps();
    launcher()->finish_all();
  }
  jobs::ConversionLauncher* launcher() { return ext->launcher(); }
  QTableWidget* progress() { return window->widget<QTableWidget>("tableWidget_progress"); }
  QString progress_cell(int row, int col) {
    auto* item = progress()->item(row, col);
    return item ? item->text() : QString();
  }
  std::vector<fs::path> documents_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return found;
    for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path());
    return found;
  }
  nlohmann::json outline(const fs::path& file) { return hwp::outline_json(hwp::read_document(file.u8string())); }
  fs::path output_folder() const { return fs::u8path(platform_->program_folder) / fs::u8path("Plim완료"); }

  testing::ScratchFolder scratch{"launch"};
  FakeBackEnd backend;
  testing::RecordingPlatform* platform_ = nullptr;
  std::unique_ptr<Platform> previous_platform_;
  std::unique_ptr<WindowClass> window;
  jobs::LaunchExtension* ext = nullptr;
  std::vector<Shown> shown;
  std::vector<std::string> opened;
  std::vector<QString> asked, save_warnings;
  bool answer_yes = true;
  std::map<std::string, std::string> local_paths;  // pdf id -> path this computer recorded
  std::vector<std::string> worker_sources;          // the PDF each worker was given
  bool full_disk = false;
  int hwp_error_boxes = 0, reloads = 0, refreshes = 0;
  std::string template_dir;
  std::string program_dir_override;
};

}  // namespace plimora::launch_test
