// Leaving tables and notes: where CloseEx puts the caret, also in a body of several sections
// and after the list around the control has changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/model/document_model.h"
#include "docmodel_calls.h"

using namespace docmodel_calls;
using plimora::automation::CaretPos;
using plimora::automation::DocumentModel;

namespace {

// A body of two sections, three paragraphs of four characters each.
void two_sections(DocumentModel& m) {
  plimora::hwp::Document d = m.document();
  d.sections.resize(2);
  for (std::size_t s = 0; s < 2; ++s) {
    d.sections[s].paragraphs.assign(3, plimora::hwp::Paragraph{});
    for (std::size_t p = 0; p < 3; ++p)
      d.sections[s].paragraphs[p].insert_text(0, u"s" + std::u16string(1, u'0' + s) + u"p" + std::u16string(1, u'0' + p));
  }
  m.set_document(std::move(d));
}

void expect_pos(const CaretPos& got, int list, int para, int pos, const std::string& what) {
  EXPECT_EQ(got.list, list) << what;
  EXPECT_EQ(got.para, para) << what;
  EXPECT_EQ(got.pos, pos) << what;
}

}  // namespace

TEST(DocModelCaret, CloseExStandsRightAfterTheControlInEverySection) {
  DocumentModel m;
  two_sections(m);
  struct Case {
    int para, pos;
    bool table;
  };
  // Body paragraphs 3-5 are the second section's.
  const std::vector<Case> cases = {{0, 2, true}, {4, 0, false}, {5, 3, true}, {2, 4, false}, {3, 1, true}};
  std::vector<int> lists;
  for (const Case& c : cases) {
    const std::string what = "paragraph " + std::to_string(c.para);
    ASSERT_TRUE(m.MovePos(0, c.para, c.pos)) << what;
    if (c.table) create_table(m, 2, 2);
    else run(m, "InsertEndnote");
    plimora::automation::InsertText(m, "x");
    lists.push_back(m.GetPos().list);
    EXPECT_NE(lists.back(), 0) << what;
    EXPECT_TRUE(m.Run("CloseEx")) << what;
    expect_pos(m.GetPos(), 0, c.para, c.pos + 8, what);
  }
  // Entered again through the list ids, from the document's end.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string what = "again, paragraph " + std::to_string(cases[i].para);
    m.MovePos(3);
    ASSERT_TRUE(m.SetPos(CaretPos{lists[i], 0, 1})) << what;
    EXPECT_TRUE(m.Run("CloseEx")) << what;
    expect_pos(m.GetPos(), 0, cases[i].para, cases[i].pos + 8, what);
  }
}

TEST(DocModelCaret, CloseExFollowsAControlWhoseParagraphMoved) {
  DocumentModel m;
  create_table(m, 1, 2);
  plimora::automation::InsertText(m, "a\nb\n");
  create_table(m, 1, 1);  // in the outer cell's third paragraph
  const int inner = m.GetPos().list;
  run(m, "CloseEx");
  const int outer_cell = m.GetPos().list;
  expect_pos(m.GetPos(), outer_cell, 2, 8, "first exit");
  // Two paragraphs more before the inner table.
  ASSERT_TRUE(m.MovePos(1, 0, 0));
  run(m, "BreakPara");
  run(m, "BreakPara");
  ASSERT_TRUE(m.SetPos(CaretPos{inner, 0, 0}));
  run(m, "InsertEndnote");
  EXPECT_TRUE(m.Run("CloseEx"));
  expect_pos(m.GetPos(), inner, 0, 8, "out of the note");
  EXPECT_TRUE(m.Run("CloseEx"));
  expect_pos(m.GetPos(), outer_cell, 4, 8, "out of the inner table");
  EXPECT_TRUE(m.Run("CloseEx"));
  expect_pos(m.GetPos(), 0, 0, 8, "out of the outer table");
  // In the body CloseEx does nothing.
  EXPECT_TRUE(m.Run("CloseEx"));
  expect_pos(m.GetPos(), 0, 0, 8, "in the body");
}
