// Whole conversions of the engine's fixtures typed into the document model: the saved
// document read back with our reader (and, where it has no equations, with @ohah/hwpjs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "hwp/deflate.h"
#include "hwp/hwp_reader.h"
#include "hwp/outline.h"
#include "automation/model/document_model.h"
#include "automation/recording_automation.h"
#include "core/app_mode.h"
#include "docmodel_hwpjs.h"
#include "docmodel_inspect.h"
#include "engine/conversion_job.h"

using namespace docmodel_inspect;
using namespace plimora::engine;
namespace fs = std::filesystem;

namespace {

struct Reports : ConversionReports {
  std::vector<std::string> outcomes, messages;
  bool request_column_choice(const std::string&, int, int) override { return true; }
  void relu(const std::string& outcome, const std::string&, const std::string&, int) override {
    outcomes.push_back(outcome);
  }
  void relu2(const std::string& kind, const std::string& message, const std::string&, int) override {
    messages.push_back(kind + ": " + message);
  }
  void wopr(const std::string&, int) override {}
};

// Serves the fixtures' picture addresses from local files.
class LocalPictures : public plimora::Downloader {
 public:
  std::map<std::string, std::string> files;  // address without query -> file
  plimora::DownloadResult get(const std::string& url, double) override {
    plimora::DownloadResult r;
    auto it = files.find(url.substr(0, url.find('?')));
    if (it == files.end()) {
      r.error = "no such address: " + url;
      return r;
    }
    std::ifstream in(it->second, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    r.ok = true;
    r.status = 200;
    r.body = body.str();
    return r;
  }
  plimora::DownloadResult get_to_file(const std::string& url, const std::string& path, double t,
                                      std::size_t) override {
    plimora::DownloadResult r = get(url, t);
    if (r.ok) std::ofstream(path, std::ios::binary) << r.body;
    r.body.clear();
    return r;
  }
};

// Forwards to the test's model and hands its trace over when the job drops it.
struct Front : plimora::automation::RecordingAutomation {
  Front(plimora::automation::HwpAutomation* model, std::vector<std::string>* out)
      : RecordingAutomation(model), out_(out) {}
  ~Front() override { *out_ = trace(); }
  std::vector<std::string>* out_;
};

nlohmann::json fixture(const std::string& name) {
  std::ifstream in(std::string(PLIMORA_FIXTURES_DIR) + "/" + name);
  return nlohmann::json::parse(in);
}

class DocModelConversion : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("plimora-docmodel-conv-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"program", "desktop", "tmp"}) fs::create_directories(root_ / d);
    options_.pdfid = "fixture";
    options_.파일명 = "시험지.pdf";
    options_.끝페이지 = 1;
    options_.fontz = 12;
  }
  void TearDown() override {
    plimora::is_lite_mode = false;
    fs::remove_all(root_);
  }

  // Runs the job on the model; returns the saved document.
  Document convert(const nlohmann::json& result) {
    ConversionEnvironment env;
    env.folders.program_dir = (root_ / "program").string();
    env.folders.desktop_dir = (root_ / "desktop").string();
    env.folders.temp_dir = (root_ / "tmp").string();
    env.local_result = result;
    env.downloader = &pictures_;
    env.picture_hosts = {"cdn.mathpix.com"};  // the recognition service's picture host
    // The test keeps the model; the job gets a recording front that it may destroy.
    env.make_automation = [this]() -> std::unique_ptr<plimora::automation::HwpAutomation> {
      model_ = std::make_unique<plimora::automation::DocumentModel>();
      return std::make_unique<Front>(model_.get(), &trace_);
    };
    Reports reports;
    ConversionJob job(options_, env, reports);
    job.run();

    EXPECT_EQ(reports.outcomes, std::vector<std::string>{"성공"});
    EXPECT_TRUE(reports.messages.empty()) << reports.messages.front();
    if (std::getenv("DOCMODEL_TRACE"))
      for (const auto& line : trace_) std::cout << line << "\n";
    saved_ = job.output_path();
    if (saved_.empty()) throw std::runtime_error("nothing saved");
    return plimora::hwp::read_hwp(saved_);
  }

  fs::path root_;
  JobOptions options_;
  LocalPictures pictures_;
  std::string saved_;
  std::unique_ptr<plimora::automation::DocumentModel> model_;
  std::vector<std::string> trace_;
};

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

const Equation* first_equation(const TableCell& cell) {
  for (const auto& p : cell.paragraphs)
    for (const auto& e : p.content)
      if (e.control)
        if (const Equation* eq = e.control->as<Equation>()) return eq;
  return nullptr;
}

}  // namespace

// \multicolumn, \multirow with an equation, \cline and \hline rules, through the engine.
TEST_F(DocModelConversion, TableFixture) {
  const Document d = convert(fixture("table.json"));
  auto paras = body(d);
  ASSERT_GE(paras.size(), 3u);
  EXPECT_EQ(text_of(paras[0]), "7. 다음 표를 보고 물음에 답하시오.");
  EXPECT_EQ(height_at(d, paras[0], 0), 1200);
  const Table& t = first_table(d);
  EXPECT_EQ(t.cols, 3);
  ASSERT_GE(t.rows, 3);
  EXPECT_TRUE(t.common.treat_as_char);
  EXPECT_EQ(t.cell_at(0, 0)->col_span, 2);
  EXPECT_EQ(trimmed(cell_text(t, 0, 0)), "구간");
  EXPECT_EQ(trimmed(cell_text(t, 0, 2)), "도수");
  const TableCell* merged = t.cell_at(2, 0);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->row, 1);
  EXPECT_EQ(merged->row_span, 2);
  const Equation* x = first_equation(*merged);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(utf8(x->script), "x");
  EXPECT_EQ(x->base_unit, 1000u);  // the base size inside tables
  const char* cells[][3] = {{"1", "3", nullptr}, {"2", "5", nullptr}};
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(trimmed(cell_text(t, r + 1, 1)), cells[r][0]);
    EXPECT_EQ(trimmed(cell_text(t, r + 1, 2)), cells[r][1]);
  }
  // "\hline" above rows 1 and 2, "\cline{2-3}" above B3:C3, bars on every column.
  for (int c : {0, 2}) EXPECT_EQ(side(d, t, 0, c, kSideTop), 1) << c;
  for (int c : {0, 1, 2}) EXPECT_EQ(side(d, t, 1, c, kSideTop), 1) << c;
  EXPECT_EQ(side(d, t, 2, 1, kSideTop), 1);
  EXPECT_EQ(side(d, t, 2, 2, kSideTop), 1);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(side(d, t, r, 0, kSideLeft), 1) << r;
    EXPECT_EQ(side(d, t, r, 2, kSideRight), 1) << r;
  }
  EXPECT_EQ(side(d, t, 1, 1, kSideRight), 0);
}

// Every block starts with an endnote; the document ends with a page break.
TEST_F(DocModelConversion, EndnotesFixture) {
  options_.미주 = 1;
  const Document d = convert(fixture("endnotes.json"));
  auto notes = controls<Note>(d);
  ASSERT_EQ(notes.size(), 2u);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i]->number, i + 1);
    const auto& first = notes[i]->paragraphs.at(0).content.at(0);
    ASSERT_TRUE(first.control);
    const AutoNumber* shown = first.control->as<AutoNumber>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->number, i + 1);  // the number the note shows
  }
  auto eqs = controls<Equation>(d);
  ASSERT_EQ(eqs.size(), 2u);
  EXPECT_EQ(utf8(eqs[0]->script), "x+3=5 ");
  EXPECT_EQ(utf8(eqs[1]->script), "2 x<6 ");
  EXPECT_EQ(eqs[0]->base_unit, 1200u);
  std::vector<std::string> with_notes;
  for (const auto& p : body(d))
    if (!p.content.empty() && p.content[0].control && p.content[0].control->as<Note>()) with_notes.push_back(text_of(p));
  EXPECT_EQ(with_notes, (std::vector<std::string>{"11. 방정식 의 해는?", "12. 부등식 을 푸시오."}));
  auto paras = body(d);
  EXPECT_EQ(paras.back().breaks & kBreakPage, kBreakPage);
  EXPECT_TRUE(paras.back().content.empty());
}

// A downloaded figure: embedded, with the page's share of the paper width.
TEST_F(DocModelConversion, FigureFixture) {
  QImage img(1240, 900, QImage::Format_RGB32);
  img.fill(QColor(10, 120, 40));
  const std::string file = (root_ / "page.jpg").string();
  ASSERT_TRUE(img.save(QString::fromStdString(file), "JPG"));
  pictures_.files["https://cdn.mathpix.com/cropped/2025_03_14_3f2a9c-1.jpg"] = file;
  const Document d = convert(fixture("figure.json"));
  auto pics = controls<Picture>(d);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_NEAR(plimora::hwp::units_to_mm(pics[0]->common.width), 52.5, 0.05);
  EXPECT_NEAR(plimora::hwp::units_to_mm(pics[0]->common.height), 26.25, 0.05);
  const BinData& bin = d.bin_data.at(pics[0]->bin_data_id - 1u);
  EXPECT_EQ(bin.kind, BinDataKind::Embedding);
  EXPECT_EQ(utf8(bin.extension), "jpg");
  EXPECT_EQ(bin.bytes.size(), fs::file_size(file));
  EXPECT_EQ(text_of(body(d).at(0)), "8. 그림과 같이 삼각형 ABC가 있다.");
}

// Two source columns into a two-column template: the second column starts with a column
// break, answer choices are in the choice style.
TEST_F(DocModelConversion, TwoColumnExamFixture) {
  options_.단 = 2;
  options_.h단 = 2;
  const Document d = convert(fixture("two_column_exam.json"));
  EXPECT_EQ(d.sections.at(0).columns.count, 2);
  auto paras = body(d);
  std::size_t second = paras.size();
  for (std::size_t i = 0; i < paras.size(); ++i)
    if (paras[i].breaks & kBreakColumn) second = i;
  ASSERT_LT(second, paras.size());
  EXPECT_EQ(text_of(paras[second]), "2. 다음 중 가장 큰 수는?");
  EXPECT_EQ(text_of(paras[0]), "1. 다음 중 옳은 것은?");
  int choices = 0;
  for (const auto& p : paras)
    if (text_of(p).rfind("①", 0) == 0) {
      ++choices;
      EXPECT_EQ(p.style_id, 1) << text_of(p);
    }
  EXPECT_EQ(choices, 2);
  // The independent reader finds the column break and the choices laid out with tabs.
  const nlohmann::json found = docmodel_hwpjs::read_with_hwpjs(saved_);
  if (found.is_null()) return;
  const auto& hp = found["paragraphs"];
  ASSERT_EQ(hp.size(), paras.size());
  EXPECT_EQ(hp[second]["breaks"], nlohmann::json::array({"column"}));
  EXPECT_EQ(hp[second]["text"], "2. 다음 중 가장 큰 수는?");
  EXPECT_EQ(hp[2]["text"], text_of(paras[2]));
  EXPECT_NE(hp[2]["text"].get<std::string>().find("① 2\t② 3"), std::string::npos);
}

// In lite mode mathematics is typed as text, so the independent reader, which cannot read
// equation records, checks the whole table conversion too.
TEST_F(DocModelConversion, LiteTableFixtureReadsBackWithHwpjs) {
  plimora::is_lite_mode = true;
  const Document d = convert(fixture("table.json"));
  EXPECT_TRUE(controls<Equation>(d).empty());
  const nlohmann::json found = docmodel_hwpjs::read_with_hwpjs(saved_);
  if (found.is_null()) GTEST_SKIP() << "@ohah/hwpjs or node is not installed (scripts/setup installs them)";
  ASSERT_EQ(found["tables"].size(), 1u) << found.dump();
  const auto& cells = found["tables"][0];
  using docmodel_hwpjs::cell;
  EXPECT_EQ(cell(cells, 0, 0)["col_span"], 2);
  EXPECT_EQ(trimmed(cell(cells, 0, 0)["text"]), "구간");
  EXPECT_EQ(cell(cells, 1, 0)["row_span"], 2);
  EXPECT_EQ(trimmed(cell(cells, 1, 0)["text"]), "x");
  EXPECT_EQ(trimmed(cell(cells, 2, 1)["text"]), "2");
  EXPECT_EQ(trimmed(cell(cells, 2, 2)["text"]), "5");
  const auto fill = [&](int row, int col) {
    return found["border_fills"][static_cast<int>(cell(cells, row, col)["border_fill"]) - 1];
  };
  EXPECT_EQ(fill(2, 1)[2], 1);  // the \cline rule on top of B3
  EXPECT_EQ(fill(1, 2)[1], 1);  // the right bar of column C
  EXPECT_EQ(found["paragraphs"][0]["text"], "7. 다음 표를 보고 물음에 답하시오.");
}

// A figure whose download fails: the insert call meets a missing file, the model refuses it,
// the engine logs it and the job still succeeds without a picture.
TEST_F(DocModelConversion, FigureThatCannotBeFetchedIsLeftOut) {
  const Document d = convert(fixture("figure.json"));
  EXPECT_TRUE(controls<Picture>(d).empty());
  EXPECT_TRUE(d.bin_data.empty());
  EXPECT_EQ(text_of(body(d).at(0)), "8. 그림과 같이 삼각형 ABC가 있다.");
  bool tried = false;
  for (const auto& line : trace_) tried = tried || line.rfind("InsertPicture", 0) == 0;
  EXPECT_TRUE(tried);
}

namespace {

// Every word of LaTeX that must not survive a conversion.
const char* const kLatexLeft[] = {"\\", "frac", "begin", "aligned", "quad", "widehat", "boxed", "underbrace",
                                  "stackrel", "딸"};

std::size_t occurrences(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

// An exam with every construct that used to come out wrong: no LaTeX is left in the document,
// no relation sign changes, every bracket pair is whole, and every problem gets its endnote.
TEST_F(DocModelConversion, FidelityExamConvertsWithoutLatexOrChangedSigns) {
  options_.미주 = 1;
  options_.작페 = 1;
  const Document d = convert(fixture("fidelity_exam.json"));
  auto eqs = controls<Equation>(d);
  std::string all_scripts;
  for (const Equation* e : eqs) {
    const std::string s = utf8(e->script);
    all_scripts += s + "\n";
    for (const char* word : kLatexLeft) EXPECT_EQ(s.find(word), std::string::npos) << word << " in " << s;
    EXPECT_EQ(occurrences(s, "left"), occurrences(s, "right")) << s;
  }
  // The relations keep their negation.
  for (const char* sign : {"neq", "lnot", "nu", "∇", "notin", "not |", "not leq", "not exist"})
    EXPECT_NE(all_scripts.find(sign), std::string::npos) << sign << " missing from\n" << all_scripts;
  EXPECT_EQ(occurrences(all_scripts, "neq"), 2u) << all_scripts;
  for (const char* form : {"{1}over{2}", "left . {x^{2}}over{2} right]", "right . ", "{hat {AB}}", "{x=1}",
                           "UNDEROVER{under{a+b}}_{n}", "UNDEROVER{=}^{def}", "2  $ "})
    EXPECT_NE(all_scripts.find(form), std::string::npos) << form << " missing from\n" << all_scripts;
  // The aligned derivation is one equation of two lines aligned at "&".
  bool aligned = false;
  for (const Equation* e : eqs) {
    const std::string s = utf8(e->script);
    aligned = aligned || (s.find("f(x) & =(x+1)^{2} #`&` =x^{2}+2 x+1") != std::string::npos);
  }
  EXPECT_TRUE(aligned) << all_scripts;

  auto paras = body(d);
  const std::string text = text_of(paras);
  for (const char* word : {"\\", "딸", "{", "}", "neq", "eq "}) EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
  EXPECT_EQ(text.rfind("- 1페이지-", 0), 0u) << text;
  EXPECT_NE(text.find("가격은 $5이고 는"), std::string::npos) << text;
  EXPECT_NE(text.find("6. 왼쪽 오른쪽"), std::string::npos) << text;
  EXPECT_NE(text.find("① 가 \t② 나"), std::string::npos) << text;

  const Table& t = first_table(d);
  EXPECT_EQ(cell_text(t, 1, 0), "A");
  EXPECT_EQ(cell_text(t, 0, 1), "내용");
  EXPECT_EQ(cell_align(d, t, 1, 0), Align::Center);
  EXPECT_EQ(cell_align(d, t, 1, 1), Align::Left);
  EXPECT_LT(t.cell_at(1, 0)->width, t.cell_at(1, 1)->width);

  // A note for every block (eight problems and the table): "8." stands right below "7." and
  // still starts a paragraph with its own note.
  EXPECT_EQ(controls<Note>(d).size(), 9u);
  bool eighth = false;
  for (const auto& p : paras)
    if (text_of(p).rfind("8. ", 0) == 0)
      eighth = !p.content.empty() && p.content[0].control && p.content[0].control->as<Note>();
  EXPECT_TRUE(eighth);
}

// In lite mode a fraction whose parts are not single terms keeps its grouping in brackets.
TEST_F(DocModelConversion, FidelityExamInLiteModeKeepsFractionGrouping) {
  plimora::is_lite_mode = true;
  const Document d = convert(fixture("fidelity_exam.json"));
  EXPECT_TRUE(controls<Equation>(d).empty());
  const std::string text = text_of(body(d));
  EXPECT_NE(text.find("(x²+1)/√x"), std::string::npos) << text;
  EXPECT_NE(text.find("≠"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\"), std::string::npos) << text;
}

// The hwp.js viewer, in a browser, draws every fixture's document: the first line of text
// is on the rendered page. The fidelity exam's page is kept as a screenshot
// (PLIMORA_SCREENSHOT_DIR, else the build folder).
class HwpJsViewer : public DocModelConversion, public testing::WithParamInterface<const char*> {};

TEST_P(HwpJsViewer, RendersTheFirstTextLine) {
  const std::string name = GetParam();
  if (name == "figure") {
    QImage img(1240, 900, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 40));
    const std::string file = (root_ / "page.jpg").string();
    ASSERT_TRUE(img.save(QString::fromStdString(file), "JPG"));
    pictures_.files["https://cdn.mathpix.com/cropped/2025_03_14_3f2a9c-1.jpg"] = file;
  }
  options_.작페 = name == "page_break";
  options_.손글 = name == "handwritten";
  const Document d = convert(fixture(name + ".json"));
  std::string first_line;
  for (const auto& p : body(d)) {
    first_line = trimmed(text_of(p));
    if (!first_line.empty()) break;
  }
  ASSERT_FALSE(first_line.empty());
  std::string screenshot;
  if (name == "fidelity_exam") {
    const char* dir = std::getenv("PLIMORA_SCREENSHOT_DIR");
    screenshot = (fs::path(dir ? dir : PLIMORA_BINARY_DIR) / "hwpjs-fidelity-exam.png").string();
    fs::remove(screenshot);
  }
  const nlohmann::json rendered = docmodel_hwpjs::render_with_hwp_js(saved_, screenshot);
  if (rendered.is_null()) {
    GTEST_SKIP() << "hwp.js, node or chromium is not installed (scripts/setup installs them)";
  }
  ASSERT_FALSE(rendered.contains("error")) << rendered["error"];
  EXPECT_NE(rendered["text"].get<std::string>().find(first_line), std::string::npos)
      << "\"" << first_line << "\" not in\n" << rendered["text"].get<std::string>();
  if (!screenshot.empty()) {
    EXPECT_GT(fs::file_size(screenshot), 10000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HwpJsViewer,
                         testing::Values("fidelity_exam", "two_column_exam", "table", "endnotes", "inline_formula",
                                         "display_formula", "section_heading", "deviating_size", "figure",
                                         "page_break", "handwritten"));

// A photograph does not deflate; the saved file still holds it as a deflate stream (stored
// blocks), which the hwp.js viewer inflates as it does every picture: the page is drawn with
// its text and the picture. A picture stored without deflate makes the viewer give up.
TEST_F(DocModelConversion, HwpJsViewerDrawsAPictureThatDoesNotDeflate) {
  QImage img(620, 310, QImage::Format_RGB32);
  uint32_t x = 12345;
  for (int row = 0; row < img.height(); ++row)
    for (int col = 0; col < img.width(); ++col) {
      x = x * 1664525u + 1013904223u;
      img.setPixel(col, row, x >> 8);
    }
  const std::string file = (root_ / "photo.jpg").string();
  ASSERT_TRUE(img.save(QString::fromStdString(file), "JPG", 95));
  pictures_.files["https://cdn.mathpix.com/cropped/2025_03_14_3f2a9c-1.jpg"] = file;
  const Document d = convert(fixture("figure.json"));
  ASSERT_EQ(d.bin_data.size(), 1u);
  ASSERT_FALSE(plimora::hwp::worth_deflating(d.bin_data[0].bytes));  // the case this is about
  EXPECT_EQ(d.bin_data[0].compress, 0);

  const char* dir = std::getenv("PLIMORA_SCREENSHOT_DIR");
  const std::string screenshot = (fs::path(dir ? dir : PLIMORA_BINARY_DIR) / "hwpjs-figure.png").string();
  fs::remove(screenshot);
  const nlohmann::json rendered = docmodel_hwpjs::render_with_hwp_js(saved_, screenshot);
  if (rendered.is_null()) GTEST_SKIP() << "hwp.js, node or chromium is not installed (scripts/setup installs them)";
  ASSERT_FALSE(rendered.contains("error")) << rendered["error"];
  const std::string first_line = trimmed(text_of(body(d).at(0)));
  EXPECT_NE(rendered["text"].get<std::string>().find(first_line), std::string::npos) << rendered["text"];
  EXPECT_EQ(rendered["pictures"], 1);
  EXPECT_GT(fs::file_size(screenshot), 10000u);
}
