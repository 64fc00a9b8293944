// The table builder's call sequences on the document model: the table that comes out.
#include <gtest/gtest.h>

#include "automation/model/document_model.h"
#include "docmodel_calls.h"
#include "docmodel_inspect.h"

using namespace docmodel_calls;
using namespace docmodel_inspect;
using plimora::automation::DocumentModel;
using plimora::automation::HwpError;

namespace {

// Opening of every table: create, clear borders, walk the column letters, clear the cells.
void open_table(DocumentModel& m, int rows, int cols, const std::string& spec, long long width = 0) {
  create_table(m, rows, cols, width);
  clear_borders(m);
  column_spec(m, spec, cols);
  clear_cells(m);
}

// One cell's text followed by "&": the rule check, the cell separator's rule, the move.
void cell(DocumentModel& m, const std::string& text, bool rule) {
  if (!text.empty()) wording(m, text, 10, true);
  if (rule) top_rule(m);
  if (rule) top_rule(m);
  run(m, "TableRightCell");
}

// The last cell of a row followed by "\\".
void last_cell(DocumentModel& m, const std::string& text, bool rule, int cols) {
  if (!text.empty()) wording(m, text, 10, true);
  if (rule) top_rule(m);
  row_end(m, cols);
}

}  // namespace

// \begin{tabular}{|c|c|c|} \hline a & b & c \\ \hline d & e & f \\ \hline g & h & i \hline\end{tabular}
TEST(DocModelTable, RuledThreeByThreeTable) {
  DocumentModel m;
  wording(m, "표:", 10);
  open_table(m, 3, 3, "{|c|c|c|}", 800);
  const char* texts[3][3] = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}};
  for (int r = 0; r < 3; ++r) {
    cell(m, texts[r][0], true);
    cell(m, texts[r][1], true);
    if (r < 2) {
      last_cell(m, texts[r][2], true, 3);
    } else {
      // "\hline\end{tabular}" and the rule check that follows it: two bottom rules.
      wording(m, texts[r][2], 10, true);
      bottom_rule(m);
      bottom_rule(m);
    }
  }
  close_table(m);
  wording(m, "끝", 10);

  const Document& d = m.document();
  const Table& t = first_table(d);
  ASSERT_EQ(t.rows, 3);
  ASSERT_EQ(t.cols, 3);
  ASSERT_EQ(t.cells.size(), 9u);
  EXPECT_TRUE(t.common.treat_as_char);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
      EXPECT_EQ(cell_text(t, r, c), texts[r][c]);
      EXPECT_EQ(t.cell_at(r, c)->width, 800u * 25 / 3);
      if (r < 2 || c < 2) {
        EXPECT_EQ(side(d, t, r, c, kSideTop), 1);
      }
      EXPECT_EQ(side(d, t, r, c, kSideLeft), 1);
      EXPECT_EQ(side(d, t, r, c, kSideRight), c == 2 ? 1 : 0);
      EXPECT_EQ(side(d, t, r, c, kSideBottom), r == 2 ? 1 : 0);
    }
  // The text after the table stands in the body paragraph that holds the table.
  auto paras = body(d);
  ASSERT_EQ(paras.size(), 1u);
  EXPECT_EQ(text_of(paras[0]), "표:끝");
}

TEST(DocModelTable, SpecificationSetsColumnAlignmentsAndRules) {
  DocumentModel m;
  create_table(m, 2, 3);
  clear_borders(m);
  column_spec(m, "{l|c|r}", 3);
  const Document& d = m.document();
  const Table& t = first_table(d);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(cell_align(d, t, r, 0), Align::Left);
    EXPECT_EQ(cell_align(d, t, r, 1), Align::Center);
    EXPECT_EQ(cell_align(d, t, r, 2), Align::Right);
    EXPECT_EQ(side(d, t, r, 0, kSideLeft), 0);
    EXPECT_EQ(side(d, t, r, 1, kSideLeft), 1);
    EXPECT_EQ(side(d, t, r, 2, kSideLeft), 1);
    EXPECT_EQ(side(d, t, r, 2, kSideRight), 0);
  }
  // Unmeasured tables share the text width of the page.
  EXPECT_EQ(t.cell_at(0, 0)->width, t.cell_at(0, 1)->width);
  EXPECT_GT(t.common.width, 40000u);
}

TEST(DocModelTable, DeleteCellAfterFullSelectionEmptiesCellsAndKeepsShape) {
  DocumentModel m;
  create_table(m, 2, 2);
  column_spec(m, "{cc}", 2);
  wording(m, "x", 10, true);
  run(m, "TableRightCell");
  wording(m, "y", 10, true);
  clear_cells(m);
  const Document& d = m.document();
  const Table& t = first_table(d);
  EXPECT_EQ(t.rows, 2);
  EXPECT_EQ(t.cols, 2);
  EXPECT_EQ(cell_text(t, 0, 0), "");
  EXPECT_EQ(cell_text(t, 0, 1), "");
  EXPECT_EQ(cell_align(d, t, 1, 1), Align::Center);
  // The caret is back in the top-left cell.
  EXPECT_EQ(caret_column(m), 1);
  EXPECT_NE(m.KeyIndicator().back().find("(A1)"), std::string::npos);
}

// \multirow{2}{*}{A} & b & c \\ \cline{2-3} & e & f \\ \hline g & h & i
TEST(DocModelTable, MultirowMergeAndClineRule) {
  DocumentModel m;
  open_table(m, 3, 3, "{ccc}");
  multirow(m, 2);
  wording(m, "A ", 10, true);
  cell(m, "", false);
  cell(m, "b ", false);
  last_cell(m, "c ", false, 3);
  cline(m, 2, 3, 0);
  cell(m, "", false);
  cell(m, "e ", false);
  last_cell(m, "f ", false, 3);
  cell(m, "g ", true);
  cell(m, "h ", true);
  wording(m, "i", 10, true);

  const Document& d = m.document();
  const Table& t = first_table(d);
  ASSERT_EQ(t.cells.size(), 8u);
  const TableCell* merged = t.cell_at(1, 0);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->row, 0);
  EXPECT_EQ(merged->row_span, 2);
  EXPECT_EQ(merged->col_span, 1);
  EXPECT_EQ(merged->height, t.cell_at(2, 0)->height * 2);
  EXPECT_EQ(cell_text(t, 0, 0), "A ");
  EXPECT_EQ(cell_text(t, 0, 1), "b ");
  EXPECT_EQ(cell_text(t, 1, 1), "e ");
  EXPECT_EQ(cell_text(t, 1, 2), "f ");
  EXPECT_EQ(cell_text(t, 2, 0), "g ");
  EXPECT_EQ(cell_text(t, 2, 2), "i");
  // The partial rule is on B2 and C2 only.
  EXPECT_EQ(side(d, t, 1, 1, kSideTop), 1);
  EXPECT_EQ(side(d, t, 1, 2, kSideTop), 1);
  EXPECT_EQ(side(d, t, 0, 1, kSideTop), 0);
  EXPECT_EQ(side(d, t, 0, 0, kSideTop), 0);
  EXPECT_EQ(side(d, t, 2, 0, kSideTop), 1);
}

TEST(DocModelTable, MulticolumnMergesToTheRight) {
  DocumentModel m;
  open_table(m, 2, 3, "{ccc}");
  multicolumn(m, 2);
  wording(m, "wide", 10, true);
  // The merged cell is one cell; the row ends short of the last column.
  EXPECT_EQ(caret_column(m), 1);
  run(m, "TableRightCell");
  wording(m, "z", 10, true);
  row_end(m, 3);
  wording(m, "next", 10, true);
  const Table& t = first_table(m.document());
  EXPECT_EQ(t.cell_at(0, 1)->col_span, 2);
  EXPECT_EQ(cell_text(t, 0, 0), "wide");
  EXPECT_EQ(cell_text(t, 0, 2), "z");
  EXPECT_EQ(cell_text(t, 1, 0), "next");
}

TEST(DocModelTable, KeyIndicatorNamesTheCaretCell) {
  DocumentModel m;
  EXPECT_EQ(m.KeyIndicator().back().find('('), std::string::npos);
  create_table(m, 3, 2);
  struct Step {
    const char* action;
    const char* cell;
  } steps[] = {{"TableRightCell", "(B1)"}, {"TableRightCell", "(A2)"}, {"TableLowerCell", "(A3)"},
               {"TableColEnd", "(B3)"},    {"TableColPageUp", "(B1)"}, {"TableLeftCell", "(A1)"},
               {"TableColPageDown", "(A3)"}, {"TableColBegin", "(A3)"}};
  for (const auto& s : steps) {
    run(m, s.action);
    EXPECT_EQ(m.KeyIndicator().back(), std::string(s.cell) + ": 문자 입력") << s.action;
  }
  // Moves past the table's edge fail and leave the caret.
  EXPECT_FALSE(m.Run("TableLowerCell"));
  EXPECT_EQ(caret_column(m), 1);
  run(m, "TableColEnd");
  EXPECT_FALSE(m.Run("TableRightCell"));
  EXPECT_TRUE(m.Run("TableRightCellAppend"));
  EXPECT_EQ(m.KeyIndicator().back(), "(A4): 문자 입력");
  EXPECT_EQ(first_table(m.document()).rows, 4);
  EXPECT_EQ(first_table(m.document()).cells.size(), 8u);
}

TEST(DocModelTable, NestedTableStaysInsideItsCell) {
  DocumentModel m;
  create_table(m, 2, 2);
  run(m, "TableRightCell");
  create_table(m, 2, 2);
  wording(m, "in", 10, true);
  run(m, "CloseEx");
  wording(m, "after", 10, true);
  run(m, "CloseEx");
  const Table& outer = first_table(m.document());
  EXPECT_EQ(outer.rows, 2);
  EXPECT_EQ(cell_text(outer, 0, 1), "after");
  const auto& content = outer.cell_at(0, 1)->paragraphs[0].content;
  ASSERT_FALSE(content.empty());
  const Table* inner = content[0].control ? content[0].control->as<Table>() : nullptr;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(cell_text(*inner, 0, 0), "in");
  EXPECT_LT(inner->common.width, outer.cell_at(0, 1)->width);
  // The caret is back in the body, after the outer table.
  EXPECT_EQ(m.GetPos().list, 0);
  EXPECT_EQ(m.GetPos().pos, 8);
}

TEST(DocModelTable, CellActionsOutsideATableFail) {
  DocumentModel m;
  for (const char* a : {"TableCellBlock", "TableRightCell", "TableMergeCell", "TableDeleteCell", "TableCellBorderNo"})
    EXPECT_FALSE(m.Run(a)) << a;
  EXPECT_FALSE(m.Execute("CellBorderFill", m.Prepare("CellBorderFill", "HCellBorderFill")));
  auto act = m.CreateAction("TableCreate");
  auto set = act.CreateSet();
  act.GetDefault(set);
  set.SetItem("Rows", 0LL);
  EXPECT_THROW(act.Execute(set), HwpError);
}
