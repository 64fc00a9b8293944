#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace plimora::engine {
namespace {

using testing::ComposerHarness;
using testing::condensed;
using V = std::vector<std::string>;

std::vector<std::string> lines_starting(const std::vector<std::string>& trace, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : trace)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Columns share the recognised width by what they hold; cell text is typed trimmed and
// without an alignment of its own, so the column's alignment stands.
TEST(TableBuilder, WidthsFollowTheContentAndCellsKeepTheirColumnsAlignment) {
  ComposerHarness h;
  h.options.글통 = 0;
  auto trace = h.raw("\\begin{tabular}<<800>>{|c|r|}  x  & 가나다라마바사아 \\\\ 1 & 2 \\\\\\end{tabular}");
  auto create = lines_starting(trace, "Execute TableCreate");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_NE(create[0].find("ColWidth=[4000,16000]"), std::string::npos) << create[0];
  EXPECT_TRUE(lines_starting(trace, "Run ParagraphShapeAlignJustify").empty());
  EXPECT_TRUE(lines_starting(trace, "Run ParagraphShapeAlignLeft").empty());
  auto typed = lines_starting(condensed(trace), "T:");
  EXPECT_EQ(typed, (V{"T:x", "T:가나다라마바사아", "T:1", "T:2"}));
}

TEST(TableBuilder, CreatesTheTableWithWidthsRulesAndAlignments) {
  ComposerHarness h;
  auto trace = h.raw("\\begin{tabular}<<800>>{|c|c|}a&b\\\\\\end{tabular}");
  EXPECT_EXCERPT(trace, {"Execute TableCreate TableCreation Rows=2 Cols=2 WidthType=2 HeightType=0 "
                         "ColWidth=[10000,10000] TableProperties{TreatAsChar=1}",
                         "Run TableCellBlock", "Run TableCellBlockExtend", "Run TableCellBlockExtend",
                         "Run TableCellBorderNo", "Run Cancel", "Run TableColBegin", "Run TableColPageUp",
                         // | : a left rule down the first column
                         "Run TableColPageUp", "Run TableCellBlock", "Run TableCellBlockExtend",
                         "Run TableColPageDown", "Run TableCellBorderLeft", "Run Cancel", "Run TableColPageUp",
                         // c : centred, then to the second column
                         "Run TableCellBlock", "Run TableCellBlockExtend", "Run TableColPageDown",
                         "Run ParagraphShapeAlignCenter", "Run Cancel", "Run TableColPageUp", "Run TableRightCell",
                         "Run TableColPageUp",
                         // | : a left rule down the second column
                         "Run TableColPageUp", "Run TableCellBlock", "Run TableCellBlockExtend",
                         "Run TableColPageDown", "Run TableCellBorderLeft", "Run Cancel", "Run TableColPageUp",
                         // c : centred, the last column
                         "Run TableCellBlock", "Run TableCellBlockExtend", "Run TableColPageDown",
                         "Run ParagraphShapeAlignCenter", "Run Cancel", "Run TableColPageUp",
                         // last | : a right rule
                         "Run TableColPageUp", "Run TableCellBlock", "Run TableCellBlockExtend",
                         "Run TableColPageDown", "Run TableCellBorderRight", "Run Cancel", "Run TableColPageUp",
                         "Run TableCellBlock", "Run TableCellBlockExtend", "Run TableCellBlockExtend",
                         "Run TableDeleteCell", "Run Cancel", "Run TableColBegin", "Run TableColPageUp"});
  EXPECT_EQ(trace.back(), "Run MoveLineEnd");
  EXPECT_EQ(trace[trace.size() - 2], "Run CloseEx");
}

TEST(TableBuilder, RowAndColumnCounts) {
  struct Case {
    const char* table;
    const char* create;
  } cases[] = {
      {"\\begin{tabular}{cc}a&b\\\\c&d\\\\\\p\\end{tabular}", "Rows=2 Cols=2 WidthType=0"},
      {"\\begin{tabular}{cc}a&b\\\\c&d\\\\\\end{tabular}", "Rows=3 Cols=2 WidthType=0"},
      {"\\begin{tabular}{|||}a\\end{tabular}", "Rows=1 Cols=4 WidthType=0"},
      {"\\begin{tabular}{lcr}a&b&c\\end{tabular}", "Rows=1 Cols=3 WidthType=0"},
      {"\\begin{tabular}{c}x\\begin{tabular}{c}a\\\\b\\\\c\\end{tabular}\\\\y\\end{tabular}", "Rows=2 Cols=1"},
  };
  for (const auto& c : cases) {
    ComposerHarness h;
    auto creates = lines_starting(h.raw(c.table), "Execute TableCreate");
    ASSERT_FALSE(creates.empty()) << c.table;
    EXPECT_NE(creates[0].find(c.create), std::string::npos) << c.table << "\n" << creates[0];
  }
}

TEST(TableBuilder, HorizontalRulesOnTheFirstRowAndUnderTheLast) {
  ComposerHarness h;
  h.hwp.push_key_indicator_cell("B1");
  auto trace = condensed(h.raw("\\begin{tabular}{|c|c|}\\hline a & b \\\\ \\hline c & d \\\\ \\hline\\end{tabular}"));
  const std::string top = "Execute CellBorderFill HCellBorderFill BorderTypeTop=1";
  const std::string bottom = "Execute CellBorderFill HCellBorderFill BorderTypeBottom=1";
  // The first row: a top rule on the first cell, then on the second after moving right.
  EXPECT_EXCERPT(trace, {"T:a", top, top, "Run TableRightCell", "T:b", top, "Run TableRightCell"});
  // Last row closed by \hline: a bottom rule under the whole row.
  EXPECT_EXCERPT(trace, {"T:d", "Run TableColBegin", "Run TableCellBlock", "Run TableCellBlockExtend",
                         "Run TableColEnd", bottom, "Run Cancel"});
}

TEST(TableBuilder, RowEndsFollowTheCaretsColumn) {
  ComposerHarness h;
  h.hwp.push_key_indicator_cell("A1");
  h.hwp.push_key_indicator_cell("B2");
  auto trace = condensed(h.raw("\\begin{tabular}{cc}a\\\\b&c\\\\d&e\\end{tabular}"));
  // A short row ends in column A: down and back to the first cell; a full row moves right.
  EXPECT_EXCERPT(trace, {"T:a", "Run TableLowerCell", "Run TableColBegin", "T:b", "Run TableRightCell", "T:c",
                         "Run TableRightCell", "T:d"});
}

TEST(TableBuilder, SpansMergeCells) {
  ComposerHarness h;
  auto trace = condensed(h.raw("\\begin{tabular}{ccc}\\multicolumn{2}{c}{구간} & 도수\\end{tabular}"));
  EXPECT_EXCERPT(trace, {"Run TableCellBlock", "Run TableCellBlockExtend", "Run TableRightCell",
                         "Run TableMergeCell", "Run Cancel", "T:구간", "Run TableRightCell", "T:도수"});
  trace = condensed(h.raw("\\begin{tabular}{cc}\\multirow{3}{*}{$x$} & 1 \\\\ & 2 \\\\ & 3\\end{tabular}"));
  EXPECT_EXCERPT(trace, {"Run TableCellBlock", "Run TableCellBlockExtend", "Run TableLowerCell",
                         "Run TableLowerCell", "Run TableMergeCell", "E:$x$"});
}

TEST(TableBuilder, ClineDrawsAPartialRule) {
  ComposerHarness h;
  auto trace = condensed(h.raw("\\begin{tabular}{ccc}\\cline{2-3} a & b & c\\end{tabular}"));
  EXPECT_EXCERPT(trace, {"Run TableRightCell", "Run TableCellBlock", "Run TableCellBlockExtend", "Run TableRightCell",
                         "Execute CellBorderFill HCellBorderFill BorderTypeTop=1", "Run Cancel",
                         "Run TableLeftCell", "Run TableLeftCell", "T:a"});
}

TEST(TableBuilder, NestedTableIsBuiltInsideItsCell) {
  ComposerHarness h;
  auto trace = h.raw("\\begin{tabular}{cc}x & \\begin{tabular}{c}p\\\\q\\end{tabular} \\\\ y & z\\end{tabular}");
  auto creates = lines_starting(trace, "Execute TableCreate");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_NE(creates[0].find("Rows=2 Cols=2"), std::string::npos) << creates[0];
  EXPECT_NE(creates[1].find("Rows=2 Cols=1"), std::string::npos) << creates[1];
  // The inner table's content is typed before the outer row ends.
  auto c = condensed(trace);
  EXPECT_EXCERPT(c, {"T:p", "Run TableRightCell", "T:q", "Run CloseEx", "Run MoveLineEnd", "Run TableLowerCell",
                     "Run TableColBegin", "T:y"});
  EXPECT_EQ(lines_starting(trace, "Run CloseEx").size(), 2u);
}

TEST(TableBuilder, MalformedNumbersEndTheBlock) {
  for (const char* table : {"\\begin{tabular}<<wide>>{c}a\\end{tabular}",
                            "\\begin{tabular}{cc}\\multirow{x}{*}{a}\\end{tabular}",
                            "\\begin{tabular}{cc}\\cline{a-b}\\end{tabular}", "\\begin{tabular}{}a\\end{tabular}"}) {
    ComposerHarness h;
    EXPECT_THROW(h.raw(table), ComposeError) << table;
  }
}

}  // namespace
}  // namespace plimora::engine
