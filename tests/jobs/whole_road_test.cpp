// The whole road through the real window, as a user takes it: sign in on the sign-in page, drop
// the sample exam on the PDF page, upload it, wait for the recognition, select the job, convert it
// with 3 columns and 12 pt, and read the saved document back with plimora-hwp. Then the same in
// lite mode. The back end and the recognition stand-in run on loopback for this test alone.
// With PLIMORA_SCREENSHOTS_DIR set, the window's pictures along the way are saved there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "accounts/accounts_extension.h"
#include "accounts/session.h"
#include "app/platform.h"
#include "app/window_class.h"
#include "core/app_mode.h"
#include "jobs/launch_extension.h"
#include "jobs/recognition_jobs.h"
#include "service/gateway_client.h"
#include "service/service_settings.h"
#include "tests/app/test_support.h"
#include "tests/jobs/local_services.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;
using jobs_test::LocalServices;
using jobs_test::wait_until;
using nlohmann::json;

std::string capture(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

// What plimora-hwp dump --json says of a saved document.
struct Read {
  int sections = 0, columns = 0, tables = 0, pictures = 0;
  std::vector<std::string> scripts;
  std::string text;
  std::set<double> sizes;
};

Read read_back(const fs::path& doc) {
  int status = -1;
  const std::string out =
      capture("'" + std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-hwp' dump --json '" + doc.string() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  Read r;
  const json d = json::parse(out);
  r.sections = static_cast<int>(d["sections"].size());
  const json& section = d["sections"][0];
  r.columns = section["columns"];
  for (const auto& p : section["paragraphs"]) {
    for (const auto& run : p.value("runs", json::array())) {
      r.text += run.value("text", "");
      if (run.contains("size_pt")) r.sizes.insert(run["size_pt"].get<double>());
    }
    for (const auto& e : p.value("equations", json::array())) r.scripts.push_back(e["script"]);
    r.tables += static_cast<int>(p.value("tables", json::array()).size());
    r.pictures += static_cast<int>(p.value("pictures", json::array()).size());
  }
  return r;
}

class WholeRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    is_lite_mode = false;
    session() = Session{};
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((scratch.path() / "config").string()));
    auto recording = std::make_unique<testing::RecordingPlatform>();
    platform_ = recording.get();
    platform_->program_folder = (scratch.path() / "program").string();
    platform_->desktop = (scratch.path() / "Desktop").string();
    fs::create_directories(platform_->program_folder);
    previous_ = set_platform(std::move(recording));
    clear_window_extensions();
    register_accounts_extension();
    jobs::register_recognition_jobs();
    jobs::register_launch_extension();
    const char* shots = std::getenv("PLIMORA_SCREENSHOTS_DIR");
    if (shots && *shots) {
      shots_ = shots;
      QApplication::setFont(QFont("NanumGothic", 10));
    }
  }
  void TearDown() override {
    window.reset();
    clear_window_extensions();
    set_platform(std::move(previous_));
    is_lite_mode = false;
    session() = Session{};
    set_session_token("");
    set_service_settings({});
  }

  void shot(const char* name) {
    if (shots_.empty()) return;
    fs::create_directories(shots_);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    window->grab().save(QString::fromStdString(shots_ + "/" + name + ".png"));
  }
  bool shown_title(const char* title) const {
    for (const auto& s : shown)
      if (s.second == title) return true;
    return false;
  }
  json rows(LocalServices& services, const std::string& sql) {
    json out = json::array();
    for (const auto& r : services.database()->execute(sql, {}).rows) out.push_back(json::parse(r.dump()));
    return out;
  }
  // Drops the PDF on the PDF page, uploads it and waits until its job is recognised and listed.
  long long upload_and_wait(LocalServices& services, const std::string& pdf, std::size_t jobs_before) {
    window->run_handler("firstwo");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pdf))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    shot(is_lite_mode ? "road-5-lite-pdf-dropped" : "road-1-pdf-dropped");
    window->widget<QPushButton>("pushButton_2")->click();
    const std::string done = "SELECT * FROM `태그Plimora작업목록` WHERE `작업종류`='pdf'";
    EXPECT_TRUE(wait_until([&] { return rows(services, done).size() == jobs_before + 1; }, 120));
    jobs::JobList* list = jobs::job_list(*window);
    EXPECT_TRUE(wait_until([&] { return !list->poller_running() && !list->busy(); }, 60));
    const json all = rows(services, "SELECT max(`일련`) AS m FROM `태그Plimora작업목록`");
    return all[0]["m"].get<long long>();
  }
  // Selects the job's row on the job page, starts it and waits for the outcome.
  void convert(long long serial) {
    window->run_handler("hwwin");
    jobs::JobList* list = jobs::job_list(*window);
    ASSERT_TRUE(wait_until([&] { return !list->busy(); }, 30));
    auto* table = window->widget<QTableWidget>("tableWidget");
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r)
      for (int c = 0; c < table->columnCount(); ++c)
        if (table->item(r, c) && table->horizontalHeaderItem(c)->text() == "작업id" &&
            table->item(r, c)->text() == QString::number(serial))
          row = r;
    ASSERT_GE(row, 0) << "the job is not in the list";
    table->clearSelection();
    table->selectRow(row);
    QTest::mouseClick(window->widget<QPushButton>("pushButton_10"), Qt::LeftButton);  // 3단
    window->widget<QSlider>("horizontalSlider_2")->setValue(12);
    window->settings_tabs()->setCurrentIndex(0);
    shot(is_lite_mode ? "road-6-lite-settings" : "road-2-settings-3-columns-12pt");
    if (!shots_.empty() && !is_lite_mode) {
      // The other settings tabs, and the end-note option with its sub-options shown.
      auto* endnotes = window->widget<QCheckBox>("checkBox_2");
      QTest::mouseClick(endnotes, Qt::LeftButton);
      shot("road-2a-settings-endnote-options");
      QTest::mouseClick(endnotes, Qt::LeftButton);
      for (int tab = 1; tab < window->settings_tabs()->count(); ++tab) {
        window->settings_tabs()->setCurrentIndex(tab);
        shot(tab == 1 ? "road-2b-settings-tab2" : "road-2c-settings-tab3");
      }
      window->settings_tabs()->setCurrentIndex(0);
    }
    jobs::ConversionLauncher* launcher = jobs::LaunchExtension::of(*window)->launcher();
    window->widget<QPushButton>("pushButton_7")->click();
    ASSERT_TRUE(wait_until([&] { return launcher->running_workers() > 0 || !launcher->busy(); }, 60));
    shot(is_lite_mode ? "road-7-lite-working" : "road-3-working");
    ASSERT_TRUE(wait_until([&] { return !launcher->busy(); }, 120));
    ASSERT_TRUE(wait_until([&] { return !list->busy(); }, 30));
    shot(is_lite_mode ? "road-8-lite-done" : "road-4-done");
  }
  fs::path only_new_document(std::set<fs::path>& seen) {
    fs::path found;
    const fs::path out = fs::path(platform_->program_folder) / "Plim완료";
    if (fs::is_directory(out))
      for (const auto& e : fs::directory_iterator(out))
        if (seen.insert(e.path()).second) found = e.path();
    return found;
  }

  testing::ScratchFolder scratch{"whole-road"};
  testing::RecordingPlatform* platform_ = nullptr;
  std::unique_ptr<Platform> previous_;
  std::unique_ptr<WindowClass> window;
  std::vector<std::pair<QMessageBox::Icon, std::string>> shown;
  std::string shots_;
};

TEST_F(WholeRoadTest, SignInDropUploadConvertAndReadTheDocumentBackInBothModes) {
  LocalServices services("whole-road");
  set_session_token("");  // the window signs in by itself
  window = std::make_unique<WindowClass>();
  window->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString&) {
    shown.push_back({icon, title.toStdString()});
  });
  window->resize(1280, 860);
  window->show();

  // Sign in on the sign-in page.
  ASSERT_TRUE(wait_until([&] { return window->current_page() == Page::SignIn; }, 30));
  window->widget<QLineEdit>("id")->setText("tester");
  window->widget<QLineEdit>("pw")->setText("test-password-1");
  window->widget<QAbstractButton>("btn_4")->click();
  ASSERT_TRUE(wait_until([&] { return window->current_page() == Page::Main && session().signed_in(); }, 30));

  // Normal mode: 3 columns, 12 pt.
  std::set<fs::path> seen;
  const long long normal_job = upload_and_wait(services, jobs_test::sample_pdf(), 0);
  convert(normal_job);
  json job = rows(services, "SELECT * FROM `태그Plimora작업목록` WHERE `일련`=" + std::to_string(normal_job));
  ASSERT_EQ(job.size(), 1u);
  EXPECT_EQ(job[0]["오류"], "완료");
  EXPECT_EQ(job[0]["한글작업수"], 1);
  const fs::path doc = only_new_document(seen);
  ASSERT_FALSE(doc.empty()) << "no document was saved";
  const Read r = read_back(doc);
  EXPECT_EQ(r.sections, 1);
  EXPECT_EQ(r.columns, 3);
  EXPECT_TRUE(r.sizes.count(12)) << "no text at 12 pt";
  auto has_script = [&](const std::string& s) { return std::find(r.scripts.begin(), r.scripts.end(), s) != r.scripts.end(); };
  EXPECT_TRUE(has_script("f(x)=x^{2}+3x"));
  EXPECT_TRUE(has_script("{1}over{2}+{1}over{3}"));
  for (const char* choice : {"①", "②", "③", "④", "⑤"}) EXPECT_NE(r.text.find(choice), std::string::npos) << choice;
  EXPECT_EQ(r.tables, 1);
  EXPECT_EQ(r.pictures, 1);
  // The job row says it is done, in the list as on the back end, and the progress table agrees.
  auto listed_status = [&](long long serial) {
    for (const auto& j : jobs::job_list(*window)->shown_jobs())
      if (j.serial == serial) return j.status.toStdString();
    return std::string("(not listed)");
  };
  EXPECT_TRUE(wait_until([&] { return listed_status(normal_job) == "완료"; }, 30)) << listed_status(normal_job);
  EXPECT_EQ(window->widget<QTableWidget>("tableWidget")->rowCount(), 1);
  auto* progress = window->widget<QTableWidget>("tableWidget_progress");
  ASSERT_EQ(progress->rowCount(), 1);
  EXPECT_EQ(progress->item(0, 0)->text(), "완료");
  EXPECT_EQ(progress->item(0, 2)->text(), "100%");
  EXPECT_EQ(platform_->opened_folders.size(), 1u);  // the saved document's folder, once

  // Lite mode: its own job list, mathematics typed as text.
  window->action("actionada")->trigger();
  ASSERT_TRUE(is_lite_mode.load());
  const long long lite_job = upload_and_wait(services, jobs_test::sample_pdf(), 1);
  convert(lite_job);
  job = rows(services, "SELECT * FROM `태그Plimora작업목록` WHERE `일련`=" + std::to_string(lite_job));
  EXPECT_EQ(job[0]["오류"], "완료");
  EXPECT_EQ(job[0]["수식제외"], "제외");
  EXPECT_TRUE(wait_until([&] { return listed_status(lite_job) == "완료"; }, 30)) << listed_status(lite_job);
  EXPECT_EQ(listed_status(normal_job), "(not listed)");  // the lite list keeps to lite jobs
  const fs::path lite_doc = only_new_document(seen);
  ASSERT_FALSE(lite_doc.empty());
  const Read lite = read_back(lite_doc);
  EXPECT_EQ(lite.columns, 3);
  EXPECT_TRUE(lite.scripts.empty());
  EXPECT_NE(lite.text.find("①"), std::string::npos);
  EXPECT_TRUE(shown_title("모드 전환"));
}

}  // namespace
}  // namespace plimora
