// Whole fixtures through the reader and the composer, compared with traces kept beside the
// tests (reviewed by hand). PLIMORA_UPDATE_GOLDEN=1 rewrites them after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/block_typing.h"
#include "engine/equation_bridge.h"
#include "engine/result_reader.h"
#include "engine_test_support.h"

namespace plimora::engine {
namespace {

using testing::fixture_path;
using testing::read_file;

std::string golden_path(const std::string& name) {
  return std::string(PLIMORA_SOURCE_DIR) + "/tests/engine/golden/" + name + ".trace";
}

struct Golden {
  const char* name;
  const char* fixture;
  int pages;
  std::vector<std::string> options;
};

class GoldenTrace : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenTrace, MatchesTheReviewedTrace) {
  const Golden& g = GetParam();
  JobOptions o = JobOptions::from_assignments(g.options);
  o.pdfid = "golden";
  automation::RecordingAutomation hwp;
  hwp.push_key_indicator_cell("C1");
  testing::RecordingEquations equations;
  testing::RecordingPictures pictures;
  RecordingLoopGuard guard;
  Composer composer(hwp, o, equations, &pictures, &guard);
  ReaderContext ctx{o, nullptr, &guard};
  PageReadResult r = read_pages(parse_result(read_file(fixture_path(g.fixture))), ctx, 0, g.pages, o.미주, o.단, o.fontz);
  std::vector<int> progress;
  EXPECT_EQ(type_blocks(composer, r.blocks, [&](int p) { progress.push_back(p); }), 0);
  EXPECT_EQ(progress.size(), r.blocks.size());
  EXPECT_TRUE(guard.reports.empty());

  std::string actual;
  for (const auto& line : testing::condensed(hwp.trace())) actual += line + "\n";
  if (std::getenv("PLIMORA_UPDATE_GOLDEN")) {
    std::ofstream(golden_path(g.name), std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, read_file(golden_path(g.name))) << g.name;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoldenTrace,
    ::testing::Values(Golden{"two_column_exam", "two_column_exam.json", 1, {"단=2", "수수=1"}},
                      Golden{"table", "table.json", 1, {"fontz=10"}},
                      Golden{"figure", "figure.json", 1, {"영수=1"}},
                      Golden{"section_heading", "section_heading.json", 1, {"개요=1", "fontz=11"}},
                      Golden{"endnotes", "endnotes.json", 1, {"미주=1", "미뒤=1", "se=1"}},
                      Golden{"page_break", "page_break.json", 2, {"작페=1", "글통=1"}},
                      Golden{"deviating_size", "deviating_size.json", 1, {"fontz=10"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each fixture, read and composed, makes the calls its construct needs.
TEST(FixtureTraces, HoldTheCallsOfTheirConstructs) {
  struct Case {
    const char* fixture;
    int pages;
    std::vector<std::string> options;
    std::vector<std::string> excerpt;
  } cases[] = {
      {"two_column_exam.json", 1, {"단=2", "글통=1"},
       {"Run BreakPara", "Run BreakPara", "Execute Style HStyle Apply=1", "SetMessageBoxMode 1118481", "T:① ", "T:2",
        "T:\t② ", "T:3", "Execute Style HStyle Apply=1"}},
      {"two_column_exam.json", 1, {"단=2", "글통=1"}, {"Run BreakColumn", "T:2", "T:. 다음 중 가장 큰 수는?"}},
      {"two_column_exam.json", 1, {"단=2", "글통=1"}, {"T:① ", "T:10", "Run BreakPara", "T:② ", "T:20"}},
      {"inline_formula.json", 1, {"글통=1"}, {"T:3", "T:. 함수 ", "E:$f(x)=x^{2}+2 $", "T:에 대하여 ", "E:$f(1)=3 $"}},
      {"display_formula.json", 1, {"글통=1", "그중=1"},
       {"Run BreakPara", "E:\\p\\int_{0}^{1} x^{2} d x\\p", "Run BreakPara"}},
      {"deviating_size.json", 1, {"fontz=10"},
       {"Execute InsertText HInsertText Text=\"(단, 계산 과정을 쓰시오.)\"", "SetPos 0 0 21", "Run Select",
        "SetPos 0 0 37", "Execute CharShape HCharShape Height=700"}},
      {"handwritten.json", 1, {"손글=1", "글통=1"}, {"T:6", "T:. 두 수의 합을 구하시오.", "Run BreakPara"}},
      {"table.json", 1, {"글통=1"},
       {"Execute TableCreate TableCreation Rows=3 Cols=3 WidthType=2 HeightType=0 ColWidth=[4999,4999,10000] "
        "TableProperties{TreatAsChar=1}"}},
      {"table.json", 1, {"글통=1"}, {"Run TableCellBlock", "Run TableCellBlockExtend", "Run TableRightCell",
                                    "Run TableMergeCell", "Run Cancel", "T:구간"}},
      {"figure.json", 1, {"글통=1"},
       {"InsertPicture \"![](http://cdn.mathpix.com/cropped/2025_03_14_3f2a9c-1.jpg?height=310&width=620&"
        "top_left_y=400&top_left_x=100) | 2480~\" 1 1 0 0 0 0 0",
        "Run BreakPara", "T: 그림 ", "T:1"}},
      {"section_heading.json", 1, {"글통=1"},
       {"T:I. 다항식의 연산", "SetPos 0 0 0", "Run Select", "SetPos 0 0 10", "Execute CharShape HCharShape Bold=1"}},
      {"endnotes.json", 1, {"미주=1", "글통=1"}, {"Run InsertEndnote", "Run CloseEx", "T:11"}},
      {"page_break.json", 2, {"글통=1"}, {"Run BreakPara", "Run BreakColumn", "T:14"}},
  };
  for (const auto& c : cases) {
    JobOptions o = JobOptions::from_assignments(c.options);
    automation::RecordingAutomation hwp;
    hwp.push_key_indicator_cell("C1");
    testing::RecordingEquations equations;
    testing::RecordingPictures pictures;
    Composer composer(hwp, o, equations, &pictures, nullptr);
    ReaderContext ctx{o, nullptr, nullptr};
    PageReadResult r = read_pages(parse_result(read_file(fixture_path(c.fixture))), ctx, 0, c.pages, o.미주, o.단, o.fontz);
    ASSERT_EQ(type_blocks(composer, r.blocks), 0) << c.fixture;
    auto trace = o.글통 ? testing::condensed(hwp.trace()) : hwp.trace();
    EXPECT_EXCERPT(trace, c.excerpt);
  }
}

// The real translator behind the composer: every formula of the fixtures becomes one
// equation object, and no block fails.
TEST(TranslatorBridge, FixturesTypeWithTheEquationLibrary) {
  struct Case {
    const char* fixture;
    std::size_t equations;
  } cases[] = {{"inline_formula.json", 3}, {"display_formula.json", 1}, {"endnotes.json", 2}};
  for (const auto& c : cases) {
    JobOptions o;
    o.pdfid = "bridge";
    equation::ReplacementTables tables(nullptr, "");
    TranslatorEquations equations(tables, o.equation_options());
    automation::RecordingAutomation hwp;
    RecordingLoopGuard guard;
    Composer composer(hwp, o, equations, nullptr, &guard);
    ReaderContext ctx{o, [&](const ustring& t) { return tables.수식np처리(t); }, &guard};
    PageReadResult r = read_pages(parse_result(read_file(fixture_path(c.fixture))), ctx, 0, 1, 0, 1, 10);
    EXPECT_EQ(type_blocks(composer, r.blocks), 0) << c.fixture;
    std::size_t created = 0;
    for (const auto& line : hwp.trace()) created += line.rfind("Execute EquationCreate", 0) == 0;
    EXPECT_EQ(created, c.equations) << c.fixture << "\n" << testing::joined(hwp.trace());
  }
}

}  // namespace
}  // namespace plimora::engine
