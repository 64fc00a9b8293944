#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "hwp/hwp_reader.h"
#include "automation/model/document_model.h"
#include "automation/recording_automation.h"
#include "core/app_mode.h"
#include "core/resource_path.h"
#include "engine/hwpwork.h"
#include "engine/output_name.h"

namespace fs = std::filesystem;
using namespace plimora;
using namespace plimora::engine;

namespace {

// A result of one page whose lines are all handwritten, and one ordinary page.
nlohmann::json one_page(bool handwritten, int column = 0) {
  return {{"pages",
           {{{"page", 1}, {"page_width", 2480}, {"page_height", 3508},
             {"lines",
              {{{"text", "1. $x+1=2$ 일 때 $x$의 값은?"}, {"font_size", 40}, {"column", column},
                {"is_handwritten", handwritten ? 1 : 0},
                {"region", {{"top_left_x", 150}, {"top_left_y", 300}, {"width", 900}, {"height", 44}}}}}}}}}};
}

struct Reports : ConversionReports {
  std::vector<std::string> outcomes, messages, progress;
  int column_checks = 0;
  bool proceed = true;
  bool request_column_choice(const std::string&, int, int) override {
    ++column_checks;
    return proceed;
  }
  void relu(const std::string& outcome, const std::string&, const std::string&, int) override {
    outcomes.push_back(outcome);
  }
  void relu2(const std::string& kind, const std::string& message, const std::string&, int) override {
    messages.push_back(kind + ": " + message);
  }
  void wopr(const std::string& percent, int) override { progress.push_back(percent); }
};

// Records calls into a real document model, so documents are written and traces kept.
struct TracedModel : automation::RecordingAutomation {
  TracedModel() : automation::RecordingAutomation(&model) {}
  automation::DocumentModel model;
};

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("plimora-worker-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"program", "home/Desktop", "tmp"}) fs::create_directories(root_ / d);
    folders_.program_dir = (root_ / "program").string();
    folders_.desktop_dir = (root_ / "home/Desktop").string();
    folders_.temp_dir = (root_ / "tmp").string();
    options_.pdfid = "job1";
    options_.파일명 = "시험지.pdf";
    options_.끝페이지 = 1;
  }
  void TearDown() override {
    is_lite_mode = false;
    fs::remove_all(root_);
  }

  // Runs one job on a local result; the automation objects made are kept for inspection.
  std::unique_ptr<ConversionJob> run(const nlohmann::json& result, Reports& reports, bool fail_open = false,
                                     bool equations_ahead = true) {
    ConversionEnvironment env;
    env.equations_ahead = equations_ahead;
    env.folders = folders_;
    env.local_result = result;
    env.make_automation = [this, fail_open]() -> std::unique_ptr<automation::HwpAutomation> {
      // The test keeps the model; the job gets a forwarding front that it may destroy.
      owned_.push_back(std::make_unique<TracedModel>());
      TracedModel* m = owned_.back().get();
      made_.push_back(m);
      if (fail_open) m->fail_on("Open");
      return std::make_unique<automation::RecordingAutomation>(m);
    };
    auto job = std::make_unique<ConversionJob>(options_, env, reports);
    job->run();
    return job;
  }
  std::vector<std::string> trace() const { return made_.empty() ? std::vector<std::string>{} : made_.back()->trace(); }
  bool traced(const std::string& line) const {
    auto t = trace();
    return std::find(t.begin(), t.end(), line) != t.end();
  }

  fs::path root_;
  WorkerFolders folders_;
  JobOptions options_;
  std::vector<TracedModel*> made_;
  std::vector<std::unique_ptr<TracedModel>> owned_;
};

}  // namespace

TEST(WorkerNames, TemplateAndOutputNames) {
  EXPECT_EQ(template_name("a4", 3, "가로"), "a4_3단_가로.hwp");
  EXPECT_EQ(template_name("b4", 1, "세로"), "b4_1단_세로.hwp");
  EXPECT_EQ(output_file_name("시험지.pdf", "2025-03-14", 3), "시험지_2025-03-14_3.hwp");
  EXPECT_EQ(output_file_name("a.b.pdf", "2025-03-14", 1), "a.b_2025-03-14_1.hwp");
  EXPECT_EQ(output_file_name("noext", "2025-03-14", 1), "noext_2025-03-14_1.hwp");
  // The HWPX form: its own template and extension.
  EXPECT_EQ(template_name("b4", 2, "세로", DocumentForm::Hwpx), "b4_2단_세로.hwpx");
  EXPECT_EQ(output_file_name("시험지.hwp", "2025-03-14", 3, "", DocumentForm::Hwpx), "시험지_2025-03-14_3.hwpx");
  EXPECT_EQ(form_of_path("a/시험지_1.HWPX"), DocumentForm::Hwpx);
  EXPECT_EQ(form_of_path("a/시험지.hwpx.hwp"), DocumentForm::Hwp);
  EXPECT_EQ(form_named("hwpx"), DocumentForm::Hwpx);
  EXPECT_EQ(form_named("hwp"), DocumentForm::Hwp);
  EXPECT_FALSE(form_named("docx"));
}

TEST(WorkerNames, OutputNamesStayPlainBaseNames) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"../../.config/autostart/x.pdf", "x"},
      {"/etc/cron.d/job.pdf", "job"},
      {"C:\\Windows\\System32\\evil.pdf", "evil"},
      {"\\\\host\\share\\a.pdf", "a"},
      {"C:evil.pdf", "Cevil"},
      {"..", "job1"},
      {"../", "job1"},
      {"", "job1"},
      {"CON.pdf", "job1"},
      {"nul", "job1"},
      {"com1.txt.pdf", "job1"},
      {"LPT9 .pdf", "job1"},
      {"COM10.pdf", "COM10"},
      {"con_notes.pdf", "con_notes"},
      {"a\x01" "b\nc\x7f" "d\t.pdf", "abcd"},
      {"what?<>|*\":.pdf", "what"},
      {" .hidden.pdf", "hidden"},
      {"시험지.pdf", "시험지"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output_file_name(c.name, "2025-03-14", 2, "job1"), std::string(c.stem) + "_2025-03-14_2.hwp");
  }
  // Long names are bounded by characters, not bytes.
  std::string long_name, bounded;
  for (int i = 0; i < 300; ++i) long_name += "가";
  for (std::size_t i = 0; i < kMaxStemChars; ++i) bounded += "가";
  EXPECT_EQ(output_file_name(long_name + ".pdf", "d", 1, "job1"), bounded + "_d_1.hwp");
  // Nothing usable in either: still a name.
  EXPECT_EQ(output_file_name("///", "d", 1, "../"), "document_d_1.hwp");
}

TEST_F(Worker, HostileFileNameSavesInsideTheOutputFolder) {
  const fs::path escape_target = root_ / ".config" / "autostart";
  fs::create_directories(escape_target);
  for (const char* name : {"../../.config/autostart/x.pdf", "../../../../../../../../tmp/abs.pdf", "CON"}) {
    SCOPED_TRACE(name);
    options_.파일명 = name;
    Reports reports;
    auto job = run(one_page(false), reports);
    EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
    const fs::path out = job->output_path();
    EXPECT_EQ(out.parent_path(), root_ / "program" / "Plim완료");
    EXPECT_TRUE(fs::exists(out));
  }
  options_.파일명 = (root_ / "home" / "abs.pdf").string();  // an absolute name
  Reports reports;
  auto job = run(one_page(false), reports);
  EXPECT_EQ(fs::path(job->output_path()).parent_path(), root_ / "program" / "Plim완료");
  EXPECT_TRUE(fs::is_empty(escape_target));
}

TEST_F(Worker, OnlyARegularLocalFileIsUsedAsTheSourcePdf) {
  const fs::path pdf = root_ / "home" / "시험지.pdf";
  fs::create_directories(pdf.parent_path());
  std::ofstream(pdf) << "%PDF-1.4";
  fs::create_symlink(pdf, root_ / "home" / "link.pdf");
  const struct {
    std::string path;
    bool kept;
  } cases[] = {
      {pdf.string(), true},
      {"\\\\attacker.example\\share\\a.pdf", false},
      {"//attacker.example/share/a.pdf", false},
      {"\\\\?\\UNC\\attacker.example\\share\\a.pdf", false},
      {"\\\\.\\COM1", false},
      {"\\??\\C:\\a.pdf", false},
      {"file://attacker.example/a.pdf", false},
      {"/dev/zero", false},
      {(root_ / "home").string(), false},
      {(root_ / "home" / "link.pdf").string(), false},
      {(root_ / "home" / "missing.pdf").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ConversionEnvironment env;
    env.folders = folders_;
    env.source_path_lookup = [&c](const std::string&) { return c.path; };
    Reports reports;
    ConversionJob job(options_, env, reports);
    EXPECT_EQ(job.source_path(), c.kept ? c.path : "");
  }
}

TEST(WorkerNames, PathsMustLieDirectlyInTheFolder) {
  EXPECT_TRUE(lies_in_folder("/out/Plim완료/a.hwp", "/out/Plim완료"));
  EXPECT_TRUE(lies_in_folder("/out/Plim완료/a.hwp", "/out/Plim완료/"));
  EXPECT_FALSE(lies_in_folder("/out/Plim완료/../a.hwp", "/out/Plim완료"));
  EXPECT_FALSE(lies_in_folder("/out/Plim완료/sub/a.hwp", "/out/Plim완료"));
  EXPECT_FALSE(lies_in_folder("/out/Plim완료/..", "/out/Plim완료"));
  EXPECT_FALSE(lies_in_folder("/etc/a.hwp", "/out/Plim완료"));
}

TEST_F(Worker, OpensTheTemplateTypesAndSavesIntoTheProgramFolder) {
  options_.용지크기 = "a4";
  options_.h단 = 3;
  options_.용지방향 = "가로";
  Reports reports;
  auto job = run(one_page(false), reports);
  EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
  EXPECT_TRUE(reports.messages.empty());
  EXPECT_TRUE(traced("Open \"" + resource_path("a4_3단_가로.hwp") + "\" \"\" \"versionwarning:false\""));
  EXPECT_TRUE(traced("RegisterModule FilePathCheckDLL FilePathCheckerModule"));
  EXPECT_TRUE(traced("Visible 0 1"));
  const fs::path out = job->output_path();
  EXPECT_EQ(out.parent_path(), root_ / "program" / "Plim완료");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(reports.progress, std::vector<std::string>{"0%"});
  // The document holds the typed block: text and an equation.
  auto doc = hwp::read_hwp(out.string());
  std::u16string all;
  for (const auto& s : doc.sections)
    for (const auto& p : s.paragraphs) all += p.text();
  EXPECT_NE(all.find(u"일 때"), std::u16string::npos);
}

// Formulas translated ahead of the composer leave the calls and the saved document as they
// are when the composer translates every formula itself.
TEST_F(Worker, FormulasTranslatedAheadMakeTheSameDocument) {
  for (const char* name : {"fidelity_exam.json", "inline_formula.json", "display_formula.json", "table.json"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(PLIMORA_SOURCE_DIR) + "/tests/fixtures/" + name);
    const nlohmann::json result = nlohmann::json::parse(in);
    Reports with_reports, without_reports;
    // Every call of every automation object a job made, the file name it saves under aside.
    auto calls_of_run = [this](std::size_t from) {
      std::vector<std::string> calls;
      for (std::size_t m = from; m < made_.size(); ++m)
        for (const auto& line : made_[m]->trace())
          if (line.rfind("SaveAs ", 0) != 0 && line.rfind("Save ", 0) != 0) calls.push_back(line);
      return calls;
    };
    std::size_t first = made_.size();
    auto with = run(result, with_reports, false, true);
    const auto with_trace = calls_of_run(first);
    first = made_.size();
    auto without = run(result, without_reports, false, false);
    const auto without_trace = calls_of_run(first);
    EXPECT_GT(with->equations_taken_ahead(), 0u);
    EXPECT_EQ(without->equations_taken_ahead(), 0u);
    EXPECT_EQ(with_reports.outcomes, without_reports.outcomes);
    EXPECT_GT(with_trace.size(), 20u);
    EXPECT_EQ(with_trace.size(), without_trace.size());
    for (std::size_t i = 0; i < std::min(with_trace.size(), without_trace.size()); ++i)
      if (with_trace[i] != without_trace[i]) {
        ADD_FAILURE() << "call " << i << ": " << with_trace[i] << " / " << without_trace[i];
        break;
      }
    const auto a = hwp::read_hwp(with->output_path()), b = hwp::read_hwp(without->output_path());
    ASSERT_EQ(a.sections.size(), b.sections.size());
    std::size_t equations = 0;
    std::function<void(const std::vector<hwp::Paragraph>&, const std::vector<hwp::Paragraph>&)> same =
        [&](const std::vector<hwp::Paragraph>& x, const std::vector<hwp::Paragraph>& y) {
          ASSERT_EQ(x.size(), y.size());
          for (std::size_t p = 0; p < x.size(); ++p) {
            ASSERT_EQ(x[p].text(), y[p].text());
            ASSERT_EQ(x[p].content.size(), y[p].content.size());
            for (std::size_t e = 0; e < x[p].content.size(); ++e) {
              const auto& cx = x[p].content[e].control;
              const auto& cy = y[p].content[e].control;
              ASSERT_EQ(!cx, !cy);
              if (!cx) continue;
              if (const auto* ex = cx->as<hwp::Equation>()) {
                const auto* ey = cy->as<hwp::Equation>();
                ASSERT_TRUE(ey);
                EXPECT_EQ(ex->script, ey->script);
                EXPECT_EQ(ex->base_unit, ey->base_unit);
                EXPECT_EQ(ex->common.width, ey->common.width);
                EXPECT_EQ(ex->common.height, ey->common.height);
                EXPECT_EQ(ex->baseline, ey->baseline);
                ++equations;
              } else if (const auto* tx = cx->as<hwp::Table>()) {
                const auto* ty = cy->as<hwp::Table>();
                ASSERT_TRUE(ty);
                ASSERT_EQ(tx->cells.size(), ty->cells.size());
                for (std::size_t c = 0; c < tx->cells.size(); ++c) same(tx->cells[c].paragraphs, ty->cells[c].paragraphs);
              }
            }
          }
        };
    for (std::size_t i = 0; i < a.sections.size(); ++i) same(a.sections[i].paragraphs, b.sections[i].paragraphs);
    EXPECT_GT(equations, 0u);
  }
}

TEST_F(Worker, TwoJobsOfOneFileGetDifferentNumbers) {
  Reports r1, r2;
  auto a = run(one_page(false), r1);
  auto b = run(one_page(false), r2);
  EXPECT_NE(a->output_path(), b->output_path());
  EXPECT_TRUE(fs::exists(a->output_path()));
  EXPECT_TRUE(fs::exists(b->output_path()));
}

TEST_F(Worker, UnwritableProgramFolderGoesToTheDesktopWithOneWarning) {
  // A file where the output folder should be: the folder cannot be created.
  std::ofstream(root_ / "program" / "Plim완료") << "x";
  Reports reports;
  auto job = run(one_page(false), reports);
  EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
  ASSERT_EQ(reports.messages.size(), 1u);
  EXPECT_EQ(reports.messages[0].rfind("경고: Plimora가 있는 곳에 파일을 저장할 수 없어 바탕화면에 저장했습니다.", 0), 0u);
  EXPECT_NE(reports.messages[0].find("현재 저장 위치: " + (root_ / "home/Desktop/Plim완료").string()), std::string::npos);
  EXPECT_EQ(fs::path(job->output_path()).parent_path(), root_ / "home/Desktop/Plim완료");
}

TEST_F(Worker, NoWritableFolderTypesWithoutSavingAndWarns) {
  for (const char* d : {"program", "home/Desktop", "tmp"}) std::ofstream(root_ / d / "Plim완료") << "x";
  Reports reports;
  auto job = run(one_page(false), reports);
  EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
  ASSERT_EQ(reports.messages.size(), 1u);
  EXPECT_NE(reports.messages[0].find("파일 저장이 불가능하여 메모리에서만 작업을 진행합니다."), std::string::npos);
  EXPECT_TRUE(job->output_path().empty());
  for (const auto& line : trace()) EXPECT_NE(line.rfind("Save \"", 0), 0u) << line;
}

TEST_F(Worker, HiddenRunNeverShowsAndQuitsEvenAfterAFailure) {
  options_.백실 = true;
  for (bool fail : {false, true}) {
    Reports reports;
    run(one_page(false), reports, fail);
    EXPECT_EQ(reports.outcomes, std::vector<std::string>{fail ? "실패" : "성공"});
    EXPECT_FALSE(traced("Visible 0 1"));
    EXPECT_EQ(trace().back(), "Quit");
    if (fail) {
      ASSERT_EQ(reports.messages.size(), 1u);
      EXPECT_EQ(reports.messages[0], std::string("오류: ") + kHwpStartFailure);
    }
  }
}

TEST_F(Worker, WordProcessorStaysOpenUnlessHiddenOrAutoClosed) {
  struct Case { bool auto_run, auto_close; bool quits; };
  for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    options_.자동실행 = c.auto_run;
    options_.자동종료 = c.auto_close;
    Reports reports;
    run(one_page(false), reports);
    EXPECT_EQ(trace().back() == "Quit", c.quits) << c.auto_run << c.auto_close;
  }
}

TEST_F(Worker, EndnotesEndTheDocumentWithAPageBreak) {
  options_.미주 = 1;
  Reports reports;
  run(one_page(false), reports);
  auto t = trace();
  auto save = std::find_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("Save \"", 0) == 0; });
  ASSERT_NE(save, t.end());
  EXPECT_EQ(*(save - 1), "Run BreakPage");
  EXPECT_EQ(*(save - 2), "MovePos 3 0 0");
}

TEST_F(Worker, NoBlocksStillSavesAnEmptyDocument) {
  options_.손글 = true;
  Reports reports;
  auto job = run(one_page(true), reports);
  EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
  EXPECT_TRUE(reports.progress.empty());
  EXPECT_TRUE(fs::exists(job->output_path()));
}

TEST_F(Worker, ColumnCheckOnlyWhenTheLayoutContradictsTheChoice) {
  struct Case { int source_columns; int line_column; bool proceed; bool test; int checks; const char* outcome; };
  const Case cases[] = {
      {1, 0, true, false, 0, "성공"},   // one column: never asked
      {2, 1, true, false, 0, "성공"},   // recognised columns agree
      {2, 0, true, false, 1, "성공"},   // asked, the user goes on
      {2, 0, false, false, 1, "단"},    // asked, the user stops
      {2, 0, false, true, 1, "성공"},   // test mode goes on anyway
  };
  for (const auto& c : cases) {
    options_.단 = c.source_columns;
    if (c.test) options_.test = "1";
    else options_.test.reset();
    Reports reports;
    reports.proceed = c.proceed;
    made_.clear();
    run(one_page(false, c.line_column), reports);
    EXPECT_EQ(reports.column_checks, c.checks) << c.source_columns << c.line_column;
    EXPECT_EQ(reports.outcomes, std::vector<std::string>{c.outcome}) << c.source_columns << c.line_column;
    if (std::string(c.outcome) == "단") {
      EXPECT_TRUE(made_.empty());  // stopped before the word processor
    }
  }
}

TEST_F(Worker, UnreadableResultFailsAtOnceExceptInTestMode) {
  nlohmann::json broken = {{"pages", {{{"page", 1}}}}};  // no lines, no page_width
  Reports plain;
  run(broken, plain);
  EXPECT_EQ(plain.outcomes, std::vector<std::string>{"실패"});
  EXPECT_TRUE(made_.empty());

  options_.test = "1";
  Reports test;
  auto job = run(broken, test);
  EXPECT_EQ(test.outcomes, std::vector<std::string>{"실패"});
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_TRUE(fs::exists(job->output_path()));  // the template was saved
}

TEST_F(Worker, LiteModeDropsTheOptionsLiteJobsHoldAsAbsent) {
  is_lite_mode = true;
  options_.test = "1";
  options_.작업종류 = "이미지";
  Reports reports;
  auto job = run(one_page(false), reports);
  EXPECT_FALSE(job->options().test);
  EXPECT_FALSE(job->options().작업종류);
  EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
}

TEST_F(Worker, PictureFolderLivesAsLongAsTheJob) {
  Reports reports;
  std::string folder;
  {
    auto job = run(one_page(false), reports);
    folder = job->image_folder();
    EXPECT_EQ(fs::path(folder).parent_path(), root_ / "tmp");
    EXPECT_EQ(fs::path(folder).filename().string().rfind("plimora_images_", 0), 0u);
    EXPECT_TRUE(fs::is_directory(folder));
    std::ofstream(fs::path(folder) / "1a.jpg") << "x";
  }
  EXPECT_FALSE(fs::exists(folder));
}

namespace {
struct SaveProbe : automation::RecordingAutomation {
  std::set<std::string> locked;   // SaveAs refuses these, as for an open or read-only file
  bool create = true;             // SaveAs writes the file
  bool SaveAs(const std::string& path) override {
    RecordingAutomation::SaveAs(path);
    if (locked.count(path)) return false;
    if (create) std::ofstream(path, std::ios::app) << "x";
    return true;
  }
};
}  // namespace

TEST_F(Worker, SafeSaveNumbersAroundFilesThatCannotBeWrittenAndNeverSavesOverADocument) {
  const std::string base = (root_ / "a.hwp").string();
  const auto content = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  SaveProbe hwp;
  EXPECT_EQ(safe_hwp_save(hwp, base), base);  // new file
  // An existing document (an earlier run's of the same name) is left as it is; the save takes
  // the first free numbered name, without a SaveAs over the document.
  std::ofstream(base, std::ios::trunc) << "finished document";
  std::ofstream(root_ / "a_1.hwp") << "another finished document";
  const std::size_t calls_before = hwp.trace().size();
  EXPECT_EQ(safe_hwp_save(hwp, base), (root_ / "a_2.hwp").string());
  EXPECT_EQ(hwp.trace().size(), calls_before + 1);  // only a_2 was saved
  EXPECT_EQ(content(base), "finished document");
  EXPECT_EQ(content(root_ / "a_1.hwp"), "another finished document");
  // Locked: the next free name, then the one after it.
  const std::string c = (root_ / "c.hwp").string();
  hwp.locked.insert(c);
  EXPECT_EQ(safe_hwp_save(hwp, c), (root_ / "c_1.hwp").string());
  EXPECT_EQ(safe_hwp_save(hwp, c), (root_ / "c_2.hwp").string());
  // A SaveAs that reports success but writes nothing is not accepted anywhere.
  SaveProbe silent;
  silent.create = false;
  EXPECT_FALSE(safe_hwp_save(silent, (root_ / "b.hwp").string()));
  EXPECT_EQ(silent.trace().size(), 100u);  // the name and _1 .. _99
}

// The QThread: signals arrive queued, the column check waits for the window's notification.
class Window : public QObject {
  Q_OBJECT
 public:
  hwpwork* worker = nullptr;
  bool answer = true;
  std::vector<std::string> outcomes;
 signals:
  void column_choice_interaction_done();
 public slots:
  void on_request(QString, int, int) {
    worker->user_chose_to_proceed = answer;
    emit column_choice_interaction_done();
  }
  void on_relu(QString outcome, QString, QString, int) { outcomes.push_back(outcome.toStdString()); }
};

TEST_F(Worker, ThreadReportsByQueuedSignalsAndWaitsAtTheColumnCheck) {
  int argc = 1;
  char name[] = "worker_tests";
  char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  for (bool answer : {true, false}) {
    Window window;
    window.answer = answer;
    options_.단 = 2;
    ConversionEnvironment env;
    env.folders = folders_;
    env.local_result = one_page(false, 0);
    env.make_automation = [] { return std::make_unique<automation::DocumentModel>(); };
    std::string folder;
    {
      hwpwork worker(&window, options_, env);
      window.worker = &worker;
      folder = worker.job().image_folder();
      QObject::connect(&worker, &hwpwork::request_column_choice, &window, &Window::on_request);
      QObject::connect(&worker, &hwpwork::relu, &window, &Window::on_relu);
      QEventLoop loop;
      QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
      worker.start();
      loop.exec();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(window.outcomes, std::vector<std::string>{answer ? "성공" : "단"});
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST(WorkerParameters, PositionalValuesFillTheOptionsInOrder) {
  std::vector<nlohmann::json> v = {3, "pdf9", "2", 11, "2", "5", 1, "b4", "가로", "4", "a.pdf", 1, 1, 0, true, 0,
                                   11, 2, 0, 2, true, false, true, false, false, true, 0, true, 300, "HancomEQN"};
  JobOptions o = hwpwork::options_from_parameters(v);
  EXPECT_EQ(o.행수, 3);
  EXPECT_EQ(o.pdfid, "pdf9");
  EXPECT_EQ(o.단, 2);
  EXPECT_EQ(o.시작페이지, 2);
  EXPECT_EQ(o.끝페이지, 5);
  EXPECT_EQ(o.용지크기, "b4");
  EXPECT_EQ(o.h단, 4);
  EXPECT_EQ(o.영수, 0);
  EXPECT_EQ(o.글통, 1);
  EXPECT_EQ(o.수1, 2);
  EXPECT_TRUE(o.한제);
  EXPECT_TRUE(o.작페);
  EXPECT_FALSE(o.손글);
  EXPECT_TRUE(o.백실);
  EXPECT_TRUE(o.이해);
  EXPECT_EQ(o.이해d, 300);
  EXPECT_EQ(o.수식글꼴, "HancomEQN");
  EXPECT_FALSE(o.그중);  // not given: absent
}

#include "worker_test.moc"
