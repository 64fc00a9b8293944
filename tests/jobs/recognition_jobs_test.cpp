// The PDF page and the job list through the real form, against the real back end and the
// recognition stand-in: intake checks, uploads, the poller and the list's edits.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "accounts/session.h"
#include "app/window_class.h"
#include "jobs/local_pdf_map.h"
#include "core/app_mode.h"
#include "jobs/conversion_start.h"
#include "jobs/pdf_intake.h"
#include "jobs/recognition_jobs.h"
#include "jobs/upload_worker.h"
#include "service/gateway_client.h"
#include "service/statements.h"
#include "tests/jobs/local_services.h"

namespace plimora::jobs {
namespace {

namespace fs = std::filesystem;
using jobs_test::LocalServices;
using jobs_test::wait_until;
using nlohmann::json;

struct Shown {
  QMessageBox::Icon icon;
  std::string title, text;
};

class RecognitionJobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clear_window_extensions();
    register_recognition_jobs();
  }
  static void TearDownTestSuite() { clear_window_extensions(); }

  void start(const json& script = nullptr) {
    services = std::make_unique<LocalServices>(::testing::UnitTest::GetInstance()->current_test_info()->name(), script);
    open_window();
  }
  void open_window() {
    services->use();
    // This test's own configuration folder (the local pdf map lives there).
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((services->dir() / "config").string()));
    Session s;
    s.id = services->account().id;
    s.고유번호 = services->account().member_number;
    s.pw = services->account().token;
    start_session(s);
    window = std::make_unique<WindowClass>();
    window->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      shown.push_back({icon, title.toStdString(), text.toStdString()});
    });
    intake = pdf_intake(*window);
    list = job_list(*window);
    ASSERT_NE(intake, nullptr);
    ASSERT_NE(list, nullptr);
    intake->upload_pause_ms = 0;
    list->poller_policy.initial_delay = 0.05;
    list->poller_policy.split_pause = 0.01;
    list->poller_policy.jitter_width = 0.05;
    list->poller_policy.max_delay = 0.1;
    window->show_page(Page::Pdf);
    files = services->dir() / "files";
  }
  void TearDown() override {
    window.reset();
    is_lite_mode = false;
    start_session(Session{});
    set_service_settings({});
    services.reset();
    qunsetenv("XDG_CONFIG_HOME");
  }

  void choose(const QStringList& paths) {
    intake->choose_files = [paths] { return paths; };
    intake->dirse();
  }
  QTableWidget* intake_table() { return window->widget<QTableWidget>("tableWidget_5"); }
  QTableWidget* jobs_table() { return window->widget<QTableWidget>("tableWidget"); }
  std::string message_line() { return window->widget<QLabel>("label_37")->text().toStdString(); }
  bool shown_text(const std::string& title, const std::string& text) const {
    for (const auto& s : shown)
      if (s.title == title && s.text == text) return true;
    return false;
  }
  json rows(const std::string& sql, const std::vector<json>& params = {}) {
    auto db = services->database();
    json out = json::array();
    for (const auto& r : db->execute(sql, params).rows) out.push_back(json::parse(r.dump()));
    return out;
  }
  void exec(const std::string& sql, const std::vector<json>& params = {}) { services->database()->execute(sql, params); }
  // A recognised job of the test user, inserted as the upload does and moved on.
  long long add_job(const std::string& name, const std::string& kind = "pdf", bool lite = false) {
    auto r = mysqll(lite ? sql::kInsertJobLite : sql::kInsertJobNormal,
                    {"tester", member(), "pdf" + std::to_string(++jobs_made), 2, name, "2026-12-18", 1, "/tmp/x.pdf", "v"});
    EXPECT_TRUE(r.has_value());
    long long serial = rows("SELECT max(`일련`) AS m FROM `태그Plimora작업목록`")[0]["m"].get<long long>();
    exec("UPDATE `태그Plimora작업목록` SET `작업종류`=? WHERE `일련`=?", {kind, serial});
    return serial;
  }
  bool reload_list() {
    bool done = false;
    auto c = QObject::connect(list, &JobList::reloaded, [&done] { done = true; });
    list->tablere(0, 0);
    bool ok = wait_until([&] { return done; });
    QObject::disconnect(c);
    return ok;
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (int r = 0; r < intake->row_count(); ++r) out.push_back(intake->status(r).toStdString());
    return out;
  }
  bool uploading() {
    for (const auto& s : statuses())
      if (s == "업로드 중") return true;
    return false;
  }

  std::unique_ptr<LocalServices> services;
  std::unique_ptr<WindowClass> window;
  PdfIntake* intake = nullptr;
  JobList* list = nullptr;
  fs::path files;
  std::vector<Shown> shown;
  int jobs_made = 0;
  long long member() const { return services->account().member_number; }
};

TEST_F(RecognitionJobsTest, IntakeRefusesBrokenFilesAndKeepsItsListsAligned) {
  start();
  const QString sample = QString::fromStdString(jobs_test::sample_pdf());
  choose({sample, QString::fromStdString(jobs_test::write_file(files, "notes.txt", "hello"))});
  EXPECT_TRUE(shown_text("경고", "'notes.txt' 파일은 PDF 파일이 아닙니다. 이 파일은 제외됩니다."));
  ASSERT_EQ(intake->row_count(), 1);

  choose({QString::fromStdString(jobs_test::write_file(files, "empty.pdf", "")),
          QString::fromStdString(jobs_test::write_file(files, "text.pdf", "this is not a PDF at all")),
          QString::fromStdString(jobs_test::encrypted_pdf(files, "locked.pdf")),
          QString::fromStdString(jobs_test::copy_of_sample(files, "second.pdf"))});
  auto* paths = window->widget<QListWidget>("listWidget");
  auto* counts = window->widget<QTableWidget>("tableWidget_6");
  ASSERT_EQ(intake->row_count(), 2);
  ASSERT_EQ(paths->count(), 2);
  ASSERT_EQ(counts->rowCount(), 2);
  EXPECT_EQ(intake_table()->item(0, 1)->text(), "sample-exam.pdf");
  EXPECT_EQ(intake_table()->item(1, 1)->text(), "second.pdf");
  EXPECT_TRUE(paths->item(1)->text().endsWith("second.pdf"));
  EXPECT_EQ(counts->item(1, 0)->text(), "1");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"대기", "대기"}));
  EXPECT_EQ(qobject_cast<QComboBox*>(intake_table()->cellWidget(1, 2))->currentText(), "2");
  for (const char* reason : {"'empty.pdf' (빈 파일입니다)", "'text.pdf' (PDF 파일이 아니거나 손상된 파일입니다)",
                             "'locked.pdf' (암호가 걸린 PDF입니다)"})
    EXPECT_NE(message_line().find(reason), std::string::npos) << message_line();
  EXPECT_FALSE(window->widget<QPushButton>("pushButton_15")->isVisibleTo(window.get()));

  intake->pdfup_set(true);
  EXPECT_EQ(intake->row_count(), 0);
  EXPECT_EQ(paths->count(), 0);
  EXPECT_EQ(counts->rowCount(), 0);
}

TEST_F(RecognitionJobsTest, DropOfElevenPdfsKeepsTenAndOtherFilesAreRefused) {
  start();
  QList<QUrl> urls;
  for (int i = 0; i < 11; ++i)
    urls << QUrl::fromLocalFile(QString::fromStdString(jobs_test::copy_of_sample(files, "f" + std::to_string(i) + ".pdf")));
  urls << QUrl::fromLocalFile(QString::fromStdString(jobs_test::write_file(files, "picture.png", "x")));
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &drop);
  EXPECT_TRUE(shown_text("경고", "PDF파일만 업로드 가능합니다."));
  EXPECT_EQ(intake->row_count(), 10);
  EXPECT_EQ(window->widget<QListWidget>("listWidget")->count(), 10);
  EXPECT_EQ(message_line(), "최대 10개 파일까지 업로드 가능합니다.");
  EXPECT_EQ(window->widget<QLabel>("label_2")->text().toStdString(), "10개 파일 선택됨");
  EXPECT_EQ(intake_table()->item(9, 1)->text(), "f9.pdf");

  // Off the PDF page a drop adds nothing.
  window->show_page(Page::Job);
  intake->pdfup_set(true);
  QCoreApplication::sendEvent(window.get(), &drop);
  EXPECT_EQ(intake->row_count(), 0);
}

TEST_F(RecognitionJobsTest, PageCellIsFilteredCheckedAndBlocksTheUploadWhenWrong) {
  start();
  choose({QString::fromStdString(jobs_test::sample_pdf())});
  QTableWidgetItem* pages = intake_table()->item(0, 3);
  pages->setText("1;2");
  EXPECT_TRUE(shown_text("입력 오류", "페이지 범위에는 숫자, 콤마(,), 하이픈(-)만 입력할 수 있습니다."));
  EXPECT_EQ(pages->text(), "1");  // "12" on a one-page file
  EXPECT_EQ(message_line(), "1행의 파일 : 최대 페이지로 수정하였습니다. '1'.");

  pages->setText("3-1");
  EXPECT_EQ(pages->text(), "3-1");
  EXPECT_TRUE(window->is_err());
  window->widget<QPushButton>("pushButton_2")->click();
  EXPECT_EQ(message_line(), "페이지 번호가 잘못 입력되어 있습니다. 확인 후 시도해주세요.");

  pages->setText("0");
  EXPECT_EQ(window->widget<QTableWidget>("tableWidget_6")->item(0, 1)->text(), "f");
  window->is_err() = false;
  window->widget<QPushButton>("pushButton_2")->click();
  EXPECT_EQ(message_line(), "1행의 파일 : 선택한 페이지가 없습니다. 페이지를 확인해주세요.");
  EXPECT_EQ(statuses(), std::vector<std::string>{"대기"});
  EXPECT_FALSE(window->is_uploading_pdf());

  // Emptying the cell gives the whole file back.
  pages->setText("");
  EXPECT_EQ(window->widget<QTableWidget>("tableWidget_6")->item(0, 1)->text(), "1");
  EXPECT_TRUE(rows("SELECT * FROM `태그Plimora작업목록`").empty());
}

TEST_F(RecognitionJobsTest, FailingSecondOfThreeAndADoublePressUploadEachFileOnceAndRecogniseTheRest) {
  start(json{{"uploads", {json::object(), {{"refuse_upload", true}}, json::object()}}});
  choose({QString::fromStdString(jobs_test::sample_pdf()), QString::fromStdString(jobs_test::copy_of_sample(files, "second.pdf")),
          QString::fromStdString(jobs_test::copy_of_sample(files, "third.pdf"))});
  intake_table()->item(2, 1)->setText("셋째.pdf");
  qobject_cast<QComboBox*>(intake_table()->cellWidget(2, 2))->setCurrentText("3");
  auto* upload = window->widget<QPushButton>("pushButton_2");
  upload->click();
  EXPECT_FALSE(upload->isEnabled());
  EXPECT_EQ(upload->text().toStdString(), "파일 업로드 중");
  intake->pdfup1();  // a second press while the first runs
  EXPECT_EQ(message_line(), "이미 업로드 작업이 진행 중입니다. 잠시만 기다려주세요.");

  ASSERT_TRUE(wait_until([&] { return !uploading(); }));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"완료", "실패", "완료"}));
  EXPECT_EQ(message_line(), "2행 실패:API 업로드 오류");
  EXPECT_TRUE(window->widget<QPushButton>("pushButton_4")->isVisibleTo(window.get()));

  // The poller started after the last report takes both jobs to "pdf" with their results.
  ASSERT_TRUE(wait_until([&] {
    return rows("SELECT * FROM `태그Plimora작업목록` WHERE `작업종류`='pdf'").size() == 2 && !list->poller_running();
  }));
  json jobs = rows("SELECT * FROM `태그Plimora작업목록` ORDER BY `일련`");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["파일명"], "sample-exam.pdf");
  EXPECT_EQ(jobs[1]["파일명"], "셋째.pdf");
  EXPECT_EQ(jobs[1]["단"], 3);
  EXPECT_TRUE(jobs[1]["수식제외"].is_null());
  // The job rows name the files only; their full paths stay in this computer's map.
  const std::string uploaded[] = {jobs_test::sample_pdf(), (files / "third.pdf").string()};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(jobs[i]["경로"], fs::path(uploaded[i]).filename().string());
    EXPECT_EQ(LocalPdfMap().path_of(jobs[i]["pdfid"].get<std::string>()), fs::absolute(uploaded[i]).lexically_normal().string());
  }
  for (const auto& j : jobs) {
    EXPECT_TRUE(fs::exists(services->results_dir() / (j["pdfid"].get<std::string>() + ".json")));
    EXPECT_GT(j["작업용량"].get<long long>(), 0);
    EXPECT_EQ(j["페이지"], 1);
  }
  ASSERT_TRUE(wait_until([&] { return shown_text("해독작업 완료", "파일 해독 작업이 완료되었습니다.<br> 이제 한글 작업을 가능합니다."); }));
  ASSERT_TRUE(wait_until([&] { return jobs_table()->rowCount() == 2 && !list->busy(); }));
  EXPECT_EQ(jobs_table()->item(0, 1)->text(), "셋째.pdf");
  EXPECT_EQ(window->current_page(), Page::Job);

  // Clearing the completed rows leaves the failed one to upload again.
  window->widget<QPushButton>("pushButton_4")->click();
  EXPECT_EQ(statuses(), std::vector<std::string>{"실패"});
  EXPECT_TRUE(upload->isEnabled());
}

// Resident memory of a process in bytes: its peak ("VmHWM") or its present size ("VmRSS").
long long memory_of(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  return -1;
}
// Starts the peak of a process again from its present size.
void reset_peak_memory(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

TEST_F(RecognitionJobsTest, ScansLargerThanOtherBodiesAreRecognisedAndOnesOverTheServicesLimitFailTheirRowOnly) {
  start();
  // Over the 16 MiB of every other route, and over the relay's default limit of 200 MiB.
  const std::string large = jobs_test::padded_pdf(files, "large-scan.pdf", (40LL << 20) + 12345);
  const std::string too_large = jobs_test::padded_pdf(files, "too-large.pdf", (200LL << 20) + 1);
  ASSERT_GT(fs::file_size(large), 16u << 20);
  reset_peak_memory(services->backend_pid());
  const long long memory_before = memory_of(services->backend_pid(), "VmRSS");
  ASSERT_GT(memory_before, 0);
  ASSERT_LE(memory_of(services->backend_pid(), "VmHWM"), memory_before + (1 << 20));
  choose({QString::fromStdString(large), QString::fromStdString(too_large), QString::fromStdString(jobs_test::sample_pdf())});
  ASSERT_EQ(intake->row_count(), 3);
  window->widget<QPushButton>("pushButton_2")->click();
  ASSERT_TRUE(wait_until([&] { return !uploading(); }, 120));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"완료", "실패", "완료"}));
  EXPECT_EQ(message_line(), "2행 " + too_large_text(200LL << 20).toStdString());
  EXPECT_EQ(too_large_text(200LL << 20).toStdString(),
            "실패:파일 크기 초과 (최대 200MB까지 올릴 수 있습니다. 파일을 나누어 올려 주세요.)");

  ASSERT_TRUE(wait_until([&] {
    return rows("SELECT * FROM `태그Plimora작업목록` WHERE `작업종류`='pdf'").size() == 2 && !list->poller_running();
  }, 60));
  json jobs = rows("SELECT * FROM `태그Plimora작업목록` ORDER BY `일련`");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["파일명"], "large-scan.pdf");
  EXPECT_EQ(jobs[1]["파일명"], "sample-exam.pdf");
  // The large scan was recognised like the sample it pads: the same stored result but for the ids.
  auto stored = [&](const json& job) {
    const std::string id = job["pdfid"].get<std::string>();
    std::ifstream in(services->results_dir() / (id + ".json"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at; (at = text.find(id)) != std::string::npos;) text.replace(at, id.size(), "ID");
    return text;
  };
  ASSERT_NE(stored(jobs[0]).find("2026학년도 수학 영역 모의평가"), std::string::npos);
  EXPECT_EQ(stored(jobs[0]), stored(jobs[1]));
  // The back end kept the 40 MiB upload on disk, not in memory.
  const long long memory_after = memory_of(services->backend_pid(), "VmHWM");
  std::printf("back end: %lld KiB resident before the uploads, at most %lld KiB during them\n", memory_before >> 10,
              memory_after >> 10);
  EXPECT_LT(memory_after - memory_before, 20LL << 20);
}

TEST_F(RecognitionJobsTest, AJobRowTheGatewayRefusesEndsTheRowFailedAndALostBackEndIsReported) {
  start();
  choose({QString::fromStdString(jobs_test::sample_pdf())});
  // A job row in another member's name: the service takes the file, the gateway refuses the row.
  session().id = "someone-else";
  window->widget<QPushButton>("pushButton_2")->click();
  ASSERT_TRUE(wait_until([&] { return !uploading(); }));
  EXPECT_EQ(statuses(), std::vector<std::string>{"실패"});
  EXPECT_EQ(message_line(), "1행 " + job_row_refused_text().toStdString());
  EXPECT_TRUE(rows("SELECT * FROM `태그Plimora작업목록`").empty());
  ASSERT_TRUE(wait_until([&] { return !list->poller_running() && !list->busy(); }));

  session().id = services->account().id;
  services->stop_backend();
  list->fnc_changed("pdfid", 1, 0);
  ASSERT_TRUE(wait_until([&] { return shown_text("오류", "데이터를 수신 오류입니다. Plimora를 재시작 해주세요."); }));
  services->start_backend();
}

TEST_F(RecognitionJobsTest, AServiceThatIsAwayFailsTheUploadAndAResultNoRoadCanStoreLeavesTheJobPending) {
  start(json{{"uploads", {{{"statuses", {{{"status", "completed"}, {"input_file", "broken.pdf"}, {"num_pages", 1}}}},
                           {"result", "broken-result.json"}}}}});
  std::ofstream(services->dir() / "broken-result.json") << "this is no recognition result";

  // The service is away: the back end cannot forward the upload.
  services->stop_recognizer();
  choose({QString::fromStdString(jobs_test::sample_pdf())});
  window->widget<QPushButton>("pushButton_2")->click();
  ASSERT_TRUE(wait_until([&] { return !uploading(); }));
  EXPECT_EQ(statuses(), std::vector<std::string>{"실패"});
  EXPECT_EQ(message_line(), "1행 실패:API 업로드 오류");
  ASSERT_TRUE(wait_until([&] { return !list->poller_running() && !list->busy(); }));
  EXPECT_TRUE(rows("SELECT * FROM `태그Plimora작업목록`").empty());

  // Back again, the file goes up; its result cannot be stored by either road.
  services->start_recognizer();
  intake->pdfup_set(true);
  choose({QString::fromStdString(jobs_test::copy_of_sample(files, "broken.pdf"))});
  window->widget<QPushButton>("pushButton_2")->click();
  ASSERT_TRUE(wait_until([&] { return shown_text("오류", "broken.pdf 파일 처리 중 오류가 발생했습니다. 잠시 후 다시 시도해주세요."); }));
  ASSERT_TRUE(wait_until([&] { return !list->poller_running(); }));
  json jobs = rows("SELECT * FROM `태그Plimora작업목록`");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["작업종류"], "해독중");  // left for a later pass
  EXPECT_FALSE(fs::exists(services->results_dir() / (jobs[0]["pdfid"].get<std::string>() + ".json")));
}

TEST_F(RecognitionJobsTest, PagesOfFifteenNewestFirstAndEachModeListsOnlyItsJobs) {
  start();
  for (int i = 1; i <= 16; ++i) add_job("normal-" + std::to_string(i));
  for (int i = 1; i <= 15; ++i) add_job("lite-" + std::to_string(i), "pdf", true);
  ASSERT_TRUE(reload_list());
  ASSERT_EQ(jobs_table()->rowCount(), 15);
  EXPECT_EQ(jobs_table()->item(0, 1)->text(), "normal-16");
  EXPECT_EQ(jobs_table()->item(14, 1)->text(), "normal-2");
  EXPECT_EQ(jobs_table()->verticalHeaderItem(0)->text(), "2026-12-18");
  // Each fixed column shows its header whole, with room for the header's padding.
  const QFontMetrics header_font = jobs_table()->horizontalHeader()->fontMetrics();
  for (int c = 0; c < jobs_table()->columnCount(); ++c) {
    const QString text = jobs_table()->horizontalHeaderItem(c)->text();
    if (text == "파일명") continue;  // it stretches
    EXPECT_LE(header_font.horizontalAdvance(text) + 8, jobs_table()->columnWidth(c)) << text.toStdString();
  }

  auto page_after = [&](auto command) {
    bool done = false;
    auto c = QObject::connect(list, &JobList::reloaded, [&done] { done = true; });
    command();
    EXPECT_TRUE(wait_until([&] { return done; }));
    QObject::disconnect(c);
    return list->page();
  };
  EXPECT_EQ(page_after([&] { list->nexf(); }), 2);
  ASSERT_EQ(jobs_table()->rowCount(), 1);
  EXPECT_EQ(jobs_table()->item(0, 1)->text(), "normal-1");
  EXPECT_EQ(page_after([&] { list->nex(); }), 3);
  EXPECT_EQ(jobs_table()->rowCount(), 0);
  EXPECT_EQ(window->widget<QLabel>("label_page")->text(), "3");
  EXPECT_EQ(page_after([&] { list->prref(); }), 1);
  list->prre();  // nothing on the first page
  EXPECT_EQ(list->page(), 1);
  EXPECT_FALSE(list->busy());

  is_lite_mode = true;
  EXPECT_EQ(page_after([&] { list->nexf(); }), 1);
  ASSERT_EQ(jobs_table()->rowCount(), 15);
  for (int r = 0; r < 15; ++r) EXPECT_TRUE(jobs_table()->item(r, 1)->text().startsWith("lite-")) << r;
}

TEST_F(RecognitionJobsTest, RenameAndDeleteRoundTrips) {
  start();
  const long long recognising = add_job("busy.pdf", "해독중");
  const long long held = add_job("held.pdf", "해독중11");
  const long long job = add_job("exam.pdf");
  exec("UPDATE `태그Plimora작업목록` SET `작업용량`=1234567 WHERE `일련`=?", {job});
  const std::string pdfid = rows("SELECT `pdfid` FROM `태그Plimora작업목록` WHERE `일련`=?", {job})[0]["pdfid"];
  std::ofstream(services->results_dir() / (pdfid + ".json")) << R"({"pages":[]})";
  ASSERT_TRUE(reload_list());
  ASSERT_EQ(jobs_table()->rowCount(), 3);
  EXPECT_EQ(jobs_table()->item(0, 4)->text(), "1,234,567");
  EXPECT_EQ(jobs_table()->cellWidget(0, 0)->objectName(), "pdf.png");
  EXPECT_EQ(jobs_table()->cellWidget(2, 0)->objectName(), "recognising");

  auto db_name = [&](long long serial) {
    return rows("SELECT `파일명`,`단` FROM `태그Plimora작업목록` WHERE `일련`=?", {serial})[0];
  };
  jobs_table()->setCurrentCell(0, 1);
  jobs_table()->item(0, 1)->setText("시험지.pdf");
  ASSERT_TRUE(wait_until([&] { return db_name(job)["파일명"] == "시험지.pdf" && !list->busy(); }));
  jobs_table()->item(0, 2)->setText("4");
  ASSERT_TRUE(wait_until([&] { return db_name(job)["단"] == 4 && !list->busy(); }));

  auto press_delete = [&](int row) {
    const size_t before = shown.size();
    qobject_cast<QPushButton*>(jobs_table()->cellWidget(row, 7))->click();
    EXPECT_TRUE(wait_until([&] { return shown.size() > before && !list->busy(); }));
    return shown.back().text;
  };
  EXPECT_EQ(press_delete(2), "해독 중인 자료는 삭제가 불가능 합니다.");
  EXPECT_EQ(press_delete(0), "정상적으로 삭제 되었습니다.");
  json deleted = rows("SELECT * FROM `태그Plimora작업목록` WHERE `일련`=?", {job})[0];
  EXPECT_EQ(deleted["파일명"], "삭제자료");
  EXPECT_EQ(deleted["오류"], "삭제");
  EXPECT_EQ(deleted["단"], 0);
  EXPECT_FALSE(fs::exists(services->results_dir() / (pdfid + ".json")));  // its stored result is gone
  ASSERT_TRUE(wait_until([&] { return jobs_table()->item(0, 1) && jobs_table()->item(0, 1)->text() == "삭제자료" && !list->busy(); }));
  EXPECT_EQ(jobs_table()->cellWidget(0, 0)->objectName(), "del.png");
  EXPECT_EQ(jobs_table()->item(0, 6)->text(), "삭제");
  EXPECT_EQ(press_delete(0), "이미 삭제된 자료입니다.");

  // A deleted job's name cannot be changed: the list puts it back.
  jobs_table()->setCurrentCell(0, 1);
  jobs_table()->item(0, 1)->setText("살리기");
  ASSERT_TRUE(wait_until([&] { return shown_text("삭제자료", "삭제된 자료라 수정이 불가능 합니다."); }));
  ASSERT_TRUE(wait_until([&] { return jobs_table()->item(0, 1)->text() == "삭제자료" && !list->busy(); }));
  EXPECT_EQ(db_name(job)["파일명"], "삭제자료");

  EXPECT_EQ(press_delete(1), "정상적으로 삭제 되었습니다.");  // held jobs may go
  EXPECT_EQ(db_name(held)["파일명"], "삭제자료");
  EXPECT_EQ(db_name(recognising)["파일명"], "busy.pdf");

  // In lite mode the delete finds the lite job.
  const long long lite = add_job("lite.pdf", "pdf", true);
  is_lite_mode = true;
  ASSERT_TRUE(reload_list());
  ASSERT_EQ(jobs_table()->rowCount(), 1);
  EXPECT_EQ(press_delete(0), "정상적으로 삭제 되었습니다.");
  EXPECT_EQ(db_name(lite)["파일명"], "삭제자료");
}

TEST_F(RecognitionJobsTest, PollerPassesImageJobsOnAndSurvivesARestartOfTheService) {
  start();
  auto up = upload_for_recognition(services->settings(), jobs_test::sample_pdf(), "");
  ASSERT_TRUE(up.ok()) << up.error;
  ASSERT_TRUE(mysqll(sql::kInsertJobNormal, {"tester", member(), up.pdf_id, 2, "waiting.pdf", "2026-12-18", 1, "/tmp/w.pdf", "v"}));
  exec("INSERT INTO `태그Plimora작업목록` (`id`,`회원고유번호`,`pdfid`,`파일명`,`작업종류`) VALUES ('tester',?,'img1','사진.jpg','이미지해독')",
       {member()});
  services->stop_recognizer();

  list->fnc_changed("pdfid", 1, 0);
  ASSERT_TRUE(wait_until([&] { return !list->poller_running(); }));
  EXPECT_EQ(rows("SELECT `작업종류` FROM `태그Plimora작업목록` WHERE `pdfid`='img1'")[0]["작업종류"], "이미지");
  EXPECT_EQ(rows("SELECT `작업종류` FROM `태그Plimora작업목록` WHERE `pdfid`=?", {up.pdf_id})[0]["작업종류"], "해독중");

  services->start_recognizer();
  window->widget<QAbstractButton>("commandLinkButton_71")->click();  // refresh
  ASSERT_TRUE(wait_until([&] {
    return rows("SELECT `작업종류` FROM `태그Plimora작업목록` WHERE `pdfid`=?", {up.pdf_id})[0]["작업종류"] == "pdf";
  }));
  EXPECT_EQ(rows("SELECT count(*) AS c FROM `태그Plimora작업목록`")[0]["c"], 2);
}

TEST_F(RecognitionJobsTest, AutomaticStartSelectsTheFinishedJobAndStartsItsConversion) {
  start();
  std::vector<long long> started;
  auto previous = start_conversion_hook();
  start_conversion_hook() = [&](WindowClass&) {
    for (const auto& j : selected_jobs(*window)) started.push_back(j.serial);
  };
  window->widget<QCheckBox>("checkBox_20")->setChecked(true);
  add_job("older.pdf");
  choose({QString::fromStdString(jobs_test::sample_pdf())});
  window->widget<QPushButton>("pushButton_2")->click();
  ASSERT_TRUE(wait_until([&] { return !started.empty(); }));
  start_conversion_hook() = previous;
  const long long newest = rows("SELECT max(`일련`) AS m FROM `태그Plimora작업목록`")[0]["m"];
  EXPECT_EQ(started, std::vector<long long>{newest});
  ASSERT_TRUE(wait_until([&] { return !list->poller_running(); }));
  EXPECT_FALSE(shown_text("해독작업 완료", "파일 해독 작업이 완료되었습니다.<br> 이제 한글 작업을 가능합니다."));
}

TEST_F(RecognitionJobsTest, AJobStuckInSplitIsHeldWithOneMessage) {
  start(json{{"uploads", {{{"statuses", {{{"status", "split"}, {"input_file", "slow.pdf"}}}}}}}});
  choose({QString::fromStdString(jobs_test::copy_of_sample(files, "slow.pdf"))});
  window->widget<QPushButton>("pushButton_2")->click();
  ASSERT_TRUE(wait_until([&] { return rows("SELECT * FROM `태그Plimora작업목록` WHERE `작업종류`='해독중11'").size() == 1; }, 60));
  ASSERT_TRUE(wait_until([&] { return !list->poller_running(); }));
  QCoreApplication::processEvents();
  int held_messages = 0;
  for (const auto& s : shown)
    if (s.title == "오류" && s.text.find("'slow.pdf'파일의 해독 작업이 지연되어 '보류' 상태로 변경되었습니다.") == 0) ++held_messages;
  EXPECT_EQ(held_messages, 1);
  // A held job is not polled again.
  list->check_for_pending_jobs();
  EXPECT_TRUE(wait_until([&] { return !list->busy(); }));
  EXPECT_FALSE(list->poller_running());
}

}  // namespace
}  // namespace plimora::jobs
