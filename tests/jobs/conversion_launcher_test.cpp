// The conversion launcher on the real form: selected rows become workers on the document model,
// their reports become job-row updates and the working page, and every fault ends with a
// message and a recorded outcome.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QSlider>
#include <algorithm>
#include <fstream>

#include "core/version.h"

#include "tests/jobs/launch_fixture.h"

namespace plimora::launch_test {
namespace {

using LauncherTest = LaunchFixture;

int count_key(const nlohmann::json& j, const char* key) {
  int n = 0;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == key && it->is_array()) n += static_cast<int>(it->size());
      n += count_key(*it, key);
    }
  } else if (j.is_array()) {
    for (const auto& e : j) n += count_key(e, key);
  }
  return n;
}

TEST_F(LauncherTest, ConvertsTheSelectedJobWithTheChosenSettings) {
  add_job(11, "시험지.pdf");
  select_rows({0});
  ext->settings()->h단선택(3, true);
  window->widget<QSlider>("horizontalSlider_2")->setValue(12);
  convert();

  EXPECT_EQ(backend.status_of(11), "완료");
  EXPECT_EQ(backend.jobs[11].runs, 1);
  EXPECT_EQ(backend.jobs[11].version, kVersion);
  ASSERT_EQ(progress()->rowCount(), 1);
  EXPECT_EQ(progress_cell(0, 0), "완료");
  EXPECT_EQ(progress_cell(0, 1), "시험지.pdf");
  EXPECT_EQ(progress_cell(0, 2), "100%");
  EXPECT_EQ(window->current_page(), Page::Working);
  EXPECT_TRUE(launcher()->page().message_text().contains("작업완료 했습니다."));
  EXPECT_EQ(launcher()->page().status_text(), "Plim이가 쉬고 있습니다.");
  EXPECT_FALSE(window->widget<QLabel>("label_outcome_image")->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_EQ(launcher()->page().animation()->state(), QMovie::NotRunning);
  EXPECT_GE(reloads, 1);

  const auto docs = documents_in(output_folder());
  ASSERT_EQ(docs.size(), 1u);
  const nlohmann::json doc = outline(docs[0]);
  EXPECT_EQ(doc["sections"][0]["columns"], 3);
  EXPECT_GE(count_key(doc, "equations"), 3);
  bool twelve = false;
  for (const auto& p : doc["sections"][0]["paragraphs"])
    for (const auto& r : p["runs"])
      if (r.contains("size_pt") && r["size_pt"] == 12) twelve = true;
  EXPECT_TRUE(twelve);
  // The saved document's folder is shown once, as the word processor would stay open with it.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::u8path(opened[0]), output_folder());
}

TEST_F(LauncherTest, SelectionRulesAndTheQuestionForSeveralRows) {
  add_job(1, "a.pdf");
  add_job(2, "b.pdf");
  add_job(3, "c.pdf");
  // Nothing selected and no current row: the warning, nothing asked.
  window->widget<QTableWidget>("tableWidget")->setCurrentCell(-1, -1);
  window->widget<QTableWidget>("tableWidget")->clearSelection();
  EXPECT_TRUE(launcher()->get_selected_rows().empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "경고");
  EXPECT_EQ(shown[0].text, "선택된 파일이 없습니다.");

  // Three rows and the answer No: nothing starts and no job row changes.
  select_rows({0, 1, 2});
  answer_yes = false;
  convert();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "다중 파일 처리: 선택된 3개의 파일을 모두 처리하시겠습니까?");
  EXPECT_EQ(backend.count(sql::kMarkJobStarted), 0);
  EXPECT_EQ(progress()->rowCount(), 0);

  // A single selected cell counts for its row.
  auto* table = window->widget<QTableWidget>("tableWidget");
  table->clearSelection();
  table->selectionModel()->select(table->model()->index(1, 1), QItemSelectionModel::Select);
  EXPECT_EQ(launcher()->get_selected_rows(), std::vector<int>{1});
}

TEST_F(LauncherTest, RowsThatCannotStartAreListedAndTheOthersRun) {
  add_job(21, "ok.pdf");
  add_job(22, "reading.pdf", "해독중");
  select_rows({0, 1});
  convert();
  EXPECT_EQ(backend.status_of(21), "완료");
  EXPECT_EQ(backend.status_of(22), "");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(shown[0].title, "다중 파일 처리 완료");
  EXPECT_EQ(shown[0].text, "성공적으로 처리된 파일 (1개):\nok.pdf\n\n처리 실패한 파일 (1개):\nreading.pdf (해독 중)");
}

TEST_F(LauncherTest, OnlyFailuresGiveTheFailureBoxWithFiveLinesAndTheRest) {
  const char* kinds[] = {"해독중", "pdf", "pdf", "해독중", "해독중", "해독중", "해독중"};
  for (int i = 0; i < 7; ++i) add_job(30 + i, "f" + std::to_string(i) + ".pdf", kinds[i]);
  backend.jobs[31].status = "삭제";
  backend.jobs.erase(32);  // gone from the table
  select_rows({0, 1, 2, 3, 4, 5, 6});
  convert();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
  EXPECT_EQ(shown[0].title, "처리 실패");
  EXPECT_EQ(shown[0].text,
            "처리 실패한 파일 (7개):\nf0.pdf (해독 중)\nf1.pdf (삭제된 파일)\nf2.pdf (파일 정보 없음)\nf3.pdf (해독 중)\n"
            "f4.pdf (해독 중)\n... 외 2개");
  EXPECT_EQ(progress()->rowCount(), 0);
}

TEST_F(LauncherTest, PagesInTheWrongOrderWarnAndRecordTheFailure) {
  add_job(41, "p.pdf");
  select_rows({0});
  window->widget<QLineEdit>("lineEdit_6")->setText("5");
  window->widget<QLineEdit>("lineEdit_5")->setText("3");
  convert();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "작업 할 페이지가 이상합니다.");
  EXPECT_EQ(backend.jobs[41].runs, 1);
  EXPECT_EQ(backend.status_of(41), "한글작업실패");
  EXPECT_EQ(progress()->rowCount(), 0);
}

TEST_F(LauncherTest, AResultGoneFromTheBackEndIsStoredAgainOrTheJobFailsClearly) {
  // The back end lost it, the recognition service still has it: stored again and converted.
  add_job(51, "again.pdf", "pdf", 2, false);
  backend.recognizer["pdf-51"] = exam_result();
  // Gone everywhere: the launch ends with a message and the row records the failure.
  add_job(52, "gone.pdf", "pdf", 2, false);
  select_rows({0});
  convert();
  EXPECT_EQ(backend.status_of(51), "완료");
  select_rows({1});
  convert();
  EXPECT_EQ(backend.status_of(52), "한글작업실패");
  EXPECT_TRUE(launcher()->page().message_text().contains("파일 처리 중 오류가 발생했습니다. 잠시 후 다시 시도해주세요."));
  EXPECT_TRUE(window->widget<QLabel>("label_conversion_error")->text().contains("gone.pdf"));
  EXPECT_EQ(progress()->rowCount(), 1);  // only the job that ran
  EXPECT_EQ(documents_in(output_folder()).size(), 1u);
}

// With HWPX chosen on the job page the worker opens the HWPX template and saves an HWPX package,
// which reads back as the HWP document of the same job does.
TEST_F(LauncherTest, TheChosenFormIsTheSavedForm) {
  add_job(11, "시험지.pdf");
  add_job(12, "시험지.pdf");
  select_rows({0});
  convert();
  window->widget<QComboBox>("comboBox_form")->setCurrentIndex(1);
  select_rows({1});
  convert();
  EXPECT_EQ(backend.status_of(11), "완료");
  EXPECT_EQ(backend.status_of(12), "완료");

  auto docs = documents_in(output_folder());
  ASSERT_EQ(docs.size(), 2u);
  std::sort(docs.begin(), docs.end(), [](const fs::path& a, const fs::path& b) {
    return a.extension().u8string() < b.extension().u8string();
  });
  EXPECT_EQ(docs[0].extension(), ".hwp");
  EXPECT_EQ(docs[1].extension(), ".hwpx");
  EXPECT_EQ(hwp::file_form(docs[0].u8string()), hwp::FileForm::Hwp);
  EXPECT_EQ(hwp::file_form(docs[1].u8string()), hwp::FileForm::Hwpx);
  const nlohmann::json package = outline(docs[1]);
  EXPECT_GE(count_key(package, "equations"), 3);
  EXPECT_TRUE(package == outline(docs[0]));
}

TEST_F(LauncherTest, AMissingTemplateIsNamedAndNoWorkerStarts) {
  add_job(61, "t.pdf");
  select_rows({0});
  launcher()->services().template_dir = scratch.str();  // holds no templates
  convert();
  EXPECT_EQ(backend.status_of(61), "한글작업실패");
  EXPECT_TRUE(launcher()->page().message_text().contains("변환 서식 파일이 없습니다: a4_2단_세로.hwp") ||
              launcher()->page().message_text().contains("변환 서식 파일이 없습니다: b4_2단_세로.hwp"));
  EXPECT_EQ(progress()->rowCount(), 0);
}

TEST_F(LauncherTest, ADamagedTemplateFailsTheJobWithTheStartFailureBox) {
  add_job(62, "damaged.pdf");
  select_rows({0});
  for (const auto& e : fs::directory_iterator(fs::u8path(resource_dir())))
    if (e.path().extension() == ".hwp") {
      std::ofstream(scratch.path() / e.path().filename()) << "not a document";
    }
  launcher()->services().template_dir = scratch.str();
  convert();
  EXPECT_EQ(backend.status_of(62), "한글작업실패");
  EXPECT_EQ(hwp_error_boxes, 1);
  EXPECT_EQ(progress_cell(0, 0), "실패");
  EXPECT_TRUE(launcher()->page().message_text().contains("작업이 실패되었습니다."));
  EXPECT_TRUE(documents_in(output_folder()).empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(LauncherTest, AFullDiskAtTheLastSaveLeavesNoDocumentUnderTheFinalName) {
  add_job(71, "full.pdf");
  select_rows({0});
  full_disk = true;
  convert();
  EXPECT_EQ(backend.status_of(71), "한글작업실패");
  EXPECT_EQ(hwp_error_boxes, 1);
  EXPECT_TRUE(documents_in(output_folder()).empty());
}

TEST_F(LauncherTest, AnUnwritableOutputFolderSavesOnTheDesktopWithOneWarning) {
  add_job(81, "desk.pdf");
  select_rows({0});
  // A program folder below a plain file can never hold Plim완료.
  std::ofstream(scratch.path() / "plain-file") << "x";
  program_dir_override = (scratch.path() / "plain-file" / "program").u8string();
  convert();
  EXPECT_EQ(backend.status_of(81), "완료");
  ASSERT_EQ(save_warnings.size(), 1u);
  EXPECT_TRUE(save_warnings[0].contains("바탕화면에 저장했습니다."));
  const fs::path desktop_output = fs::u8path(platform_->desktop) / fs::u8path("Plim완료");
  EXPECT_EQ(documents_in(desktop_output).size(), 1u);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::u8path(opened[0]), desktop_output);
}

TEST_F(LauncherTest, TheColumnCheckIsAnsweredAndTheNoticeShown) {
  add_job(91, "one-column.pdf", "pdf", 2, false);
  backend.stored["pdf-91"] = exam_result(1, false);  // every line in column 0 while the row says 2
  select_rows({0});
  convert();
  EXPECT_EQ(backend.status_of(91), "완료");
  auto* notice = window->widget<QLabel>("label_column_notice");
  EXPECT_FALSE(notice->isHidden());
  EXPECT_TRUE(notice->text().contains("파일: one-column.pdf<br>설정: 2단 / 자동예측: 1단"));
}

// Figures are cut from the path this computer recorded at upload; the job row's `경로` counts
// only as an absolute path of an older client's row, and a bare file name gives nothing.
TEST_F(LauncherTest, TheLocalMapGivesTheWorkersPdfAndTheRowOnlyFallsBack) {
  add_job(111, "mapped.pdf");
  add_job(112, "old-row.pdf");
  add_job(113, "name-only.pdf");
  local_paths["pdf-111"] = "/home/teacher/시험지/mapped.pdf";
  backend.jobs[111].path = "mapped.pdf";
  backend.jobs[112].path = "/home/teacher/old/old-row.pdf";
  backend.jobs[113].path = "name-only.pdf";
  select_rows({0, 1, 2});
  convert();
  for (long long serial : {111, 112, 113}) EXPECT_EQ(backend.status_of(serial), "완료") << serial;
  std::vector<std::string> sources = worker_sources;
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"", "/home/teacher/old/old-row.pdf", "/home/teacher/시험지/mapped.pdf"}));
  // The mapped job never asked the back end for its path.
  int asked_for_111 = 0;
  for (const auto& [sql, params] : backend.calls)
    if (sql == sql::kJobSourcePath && params.at(0) == "pdf-111") ++asked_for_111;
  EXPECT_EQ(asked_for_111, 0);
}

TEST_F(LauncherTest, TwoJobsTogetherKeepTheWorkingTextUntilTheLastEnds) {
  add_job(101, "first.pdf");
  add_job(102, "second.pdf");
  select_rows({0, 1});
  launcher()->hwps();
  launcher()->finish_all();
  EXPECT_EQ(backend.status_of(101), "완료");
  EXPECT_EQ(backend.status_of(102), "완료");
  EXPECT_EQ(progress()->rowCount(), 2);
  EXPECT_EQ(documents_in(output_folder()).size(), 2u);
  EXPECT_EQ(opened.size(), 1u);  // one folder per batch
  EXPECT_EQ(launcher()->page().status_text(), "Plim이가 쉬고 있습니다.");
}

TEST_F(LauncherTest, AWorkerKeepsTheModeItStartedWith) {
  add_job(111, "normal.pdf");
  select_rows({0});
  launcher()->hwps();
  is_lite_mode = true;  // the menu switches while the job is prepared and runs
  launcher()->finish_all();
  is_lite_mode = false;
  const auto docs = documents_in(output_folder());
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_GE(count_key(outline(docs[0]), "equations"), 3);
}

TEST_F(LauncherTest, ALiteJobTypesMathematicsAsText) {
  is_lite_mode = true;
  add_job(112, "lite.pdf");
  select_rows({0});
  convert();
  is_lite_mode = false;
  const auto docs = documents_in(output_folder());
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(count_key(outline(docs[0]), "equations"), 0);
  ASSERT_EQ(shown.size(), 0u);
}

TEST_F(LauncherTest, ClosingTheWindowWhileAJobRunsLetsItFinishAndRecordsIt) {
  add_job(121, "closing.pdf");
  select_rows({0});
  launcher()->hwps();
  while (launcher()->running_workers() == 0 && launcher()->busy()) QCoreApplication::processEvents();
  ASSERT_EQ(launcher()->running_workers(), 1);
  window.reset();  // closes while the worker runs
  EXPECT_EQ(backend.status_of(121), "완료");
  EXPECT_EQ(documents_in(output_folder()).size(), 1u);
  EXPECT_TRUE(opened.empty());  // nothing pops up after the window is gone
}

TEST_F(LauncherTest, ClosingTheWindowBeforeAJobStartsRecordsThatItDidNotRun) {
  add_job(122, "never.pdf");
  select_rows({0});
  launcher()->hwps();
  window.reset();  // the row is still being prepared
  const std::string status = backend.status_of(122);
  EXPECT_TRUE(status == "" || status == "한글작업실패") << status;
  EXPECT_TRUE(documents_in(output_folder()).empty());
}

TEST_F(LauncherTest, WorkingPageRestsWithoutJobsAndTheJobPageRefreshes) {
  launcher()->workingg(0);
  EXPECT_EQ(window->current_page(), Page::Working);
  EXPECT_EQ(launcher()->page().message_text(), "작업 중인 파일이 없습니다.");
  EXPECT_EQ(launcher()->page().status_text(), "Plim이가 쉬고 있습니다.");
  launcher()->workingg(1);
  EXPECT_EQ(launcher()->page().status_text(), "Plim이가 열심히 워드를 치고 있습니다.");
  window->run_handler("hwwin");
  EXPECT_EQ(window->current_page(), Page::Job);
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace plimora::launch_test
