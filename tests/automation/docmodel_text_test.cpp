// Text, caret, selection, shapes, styles and breaks on the document model, driven by the
// composer's and the worker's call sequences.
#include <gtest/gtest.h>

#include "automation/model/document_model.h"
#include "docmodel_calls.h"
#include "docmodel_inspect.h"

using namespace docmodel_calls;
using namespace docmodel_inspect;
using plimora::automation::CaretPos;
using plimora::automation::DocumentModel;
using plimora::automation::HwpError;
using plimora::automation::InsertText;

namespace {
// A document as a template would leave it: some text, several paragraphs, 12 pt.
void type_template_text(DocumentModel& m) {
  InsertText(m, "template line one");
  run(m, "BreakPara");
  InsertText(m, "two");
  run(m, "BreakLine");
  InsertText(m, "three");
}
}  // namespace

TEST(DocModelText, WordingSizesTheTextAndTenPointsAfterIt) {
  DocumentModel m;
  prepare_document(m, 12);
  wording(m, "가나다", 15);
  wording(m, " abc", 9);
  InsertText(m, "tail");
  const Document& d = m.document();
  auto paras = body(d);
  ASSERT_EQ(paras.size(), 1u);
  const Paragraph& p = paras[0];
  EXPECT_EQ(text_of(p), "가나다 abctail");
  EXPECT_EQ(height_at(d, p, 0), 1500);
  EXPECT_EQ(height_at(d, p, 2), 1500);
  EXPECT_EQ(height_at(d, p, 3), 900);
  EXPECT_EQ(height_at(d, p, 6), 900);
  // What follows a wording on its line is typed at 10 points.
  EXPECT_EQ(height_at(d, p, 7), 1000);
}

TEST(DocModelText, WordingInsideALineResizesTheRestOfThatLineOnly) {
  DocumentModel m;
  InsertText(m, "abXY");
  run(m, "BreakLine");
  InsertText(m, "next");
  m.SetPos(CaretPos{0, 0, 2});
  wording(m, "mid", 20);
  const Document& d = m.document();
  const auto paras = body(d);
  const Paragraph& p = paras[0];
  EXPECT_EQ(text_of(p), "abmidXY\nnext");
  EXPECT_EQ(height_at(d, p, 0), 1000);
  EXPECT_EQ(height_at(d, p, 2), 2000);
  EXPECT_EQ(height_at(d, p, 5), 1000);
  // After "Select, line end, CharShape, Cancel" the caret stands at the line end.
  EXPECT_EQ(m.GetPos().pos, 7);
}

TEST(DocModelText, PrepareDocumentClearsTheTemplateAndKeepsItsPage) {
  DocumentModel m;
  m.document().sections[0].def.page.landscape = true;
  m.document().sections[0].columns.count = 2;
  type_template_text(m);
  prepare_document(m, 11);
  const Document& d = m.document();
  auto paras = body(d);
  ASSERT_EQ(paras.size(), 1u);
  EXPECT_EQ(text_of(paras[0]), "");
  EXPECT_TRUE(d.sections[0].def.page.landscape);
  EXPECT_EQ(d.sections[0].columns.count, 2);
  // Typing after the preparation takes the document's size.
  InsertText(m, "x");
  EXPECT_EQ(height_at(d, body(d).at(0), 0), 1100);
  EXPECT_EQ(m.GetPos().para, 0);
}

TEST(DocModelText, HeadingIsBoldAndWhatFollowsIsNot) {
  DocumentModel m;
  wording(m, "앞 ", 10);
  heading(m, "제목", 14);
  wording(m, "본문", 10);
  const Document& d = m.document();
  const auto paras = body(d);
  const Paragraph& p = paras[0];
  EXPECT_EQ(text_of(p), "앞 제목본문");
  EXPECT_FALSE(bold_at(d, p, 0));
  EXPECT_TRUE(bold_at(d, p, 2));
  EXPECT_TRUE(bold_at(d, p, 3));
  EXPECT_EQ(height_at(d, p, 2), 1400);
  EXPECT_FALSE(bold_at(d, p, 4));
  EXPECT_FALSE(bold_at(d, p, 5));
}

TEST(DocModelText, BreaksMakeParagraphsLinesColumnsAndPages) {
  DocumentModel m;
  InsertText(m, "a");
  run(m, "BreakLine");
  InsertText(m, "b");
  run(m, "BreakPara");
  InsertText(m, "c");
  run(m, "BreakColumn");
  InsertText(m, "d");
  run(m, "BreakPage");
  auto paras = body(m.document());
  ASSERT_EQ(paras.size(), 4u);
  EXPECT_EQ(text_of(paras[0]), "a\nb");
  EXPECT_EQ(text_of(paras[1]), "c");
  EXPECT_EQ(text_of(paras[2]), "d");
  EXPECT_EQ(text_of(paras[3]), "");
  EXPECT_EQ(paras[0].breaks, 0);
  EXPECT_EQ(paras[1].breaks, 0);
  EXPECT_EQ(paras[2].breaks, kBreakColumn);
  EXPECT_EQ(paras[3].breaks, kBreakPage);
  EXPECT_EQ(m.GetPos().para, 3);
}

TEST(DocModelText, DeleteBackRemovesCharactersControlsAndBreaks) {
  DocumentModel m;
  InsertText(m, "ab");
  equation(m, "x", 10);
  run(m, "BreakPara");
  InsertText(m, "c");
  run(m, "DeleteBack");  // c
  run(m, "DeleteBack");  // the paragraph break
  EXPECT_EQ(body(m.document()).size(), 1u);
  EXPECT_EQ(m.GetPos().pos, 10);
  run(m, "DeleteBack");  // the equation
  EXPECT_TRUE(controls<Equation>(m.document()).empty());
  EXPECT_EQ(text_of(body(m.document())[0]), "ab");
  m.MovePos(2);
  run(m, "DeleteBack");  // nothing before the start
  EXPECT_EQ(text_of(body(m.document())[0]), "ab");
}

TEST(DocModelText, AlignmentActionsSetTheParagraphAlignment) {
  struct Case {
    const char* action;
    Align align;
  } cases[] = {{"ParagraphShapeAlignLeft", Align::Left},
               {"ParagraphShapeAlignCenter", Align::Center},
               {"ParagraphShapeAlignRight", Align::Right},
               {"ParagraphShapeAlignJustify", Align::Justify}};
  for (const auto& c : cases) {
    DocumentModel m;
    InsertText(m, "first");
    run(m, "BreakPara");
    InsertText(m, "second");
    run(m, c.action);
    const Document& d = m.document();
    auto paras = body(d);
    EXPECT_EQ(d.para_shapes[paras[1].para_shape_id].align, c.align) << c.action;
    if (c.align != Align::Justify) {
      EXPECT_EQ(d.para_shapes[paras[0].para_shape_id].align, Align::Justify) << c.action;
    }
  }
}

TEST(DocModelText, ChoiceStyleRevertsToStyleZero) {
  DocumentModel m;
  Document& doc = m.document();
  Style choice = doc.styles[0];
  choice.name = u"보기";
  ParaShape indented = doc.para_shapes[0];
  indented.margin_left = 3000;
  choice.para_shape_id = doc.para_shape_id(indented);
  doc.styles.push_back(choice);

  InsertText(m, "문제");
  paragraph_break(m);
  apply_style(m, 1);
  InsertText(m, "① 1 ② 2");
  paragraph_break(m);
  apply_style(m, 0);
  InsertText(m, "다음");
  auto paras = body(m.document());
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].style_id, 0);
  EXPECT_EQ(paras[1].style_id, 1);
  EXPECT_EQ(m.document().para_shapes[paras[1].para_shape_id].margin_left, 3000);
  EXPECT_EQ(paras[2].style_id, 0);
  EXPECT_EQ(m.document().para_shapes[paras[2].para_shape_id].margin_left, 0);
  EXPECT_THROW(apply_style(m, 99), HwpError);
}

// With outline numbering, the style on Ctrl+1 goes on the paragraph after each break only.
TEST(DocModelText, OutlineBreakAppliesShortcutStyleToTheNewParagraph) {
  DocumentModel m;
  Document& doc = m.document();
  ParaShape outline = doc.para_shapes[0];
  outline.head = HeadType::Outline;
  Style first = doc.styles[0];
  first.name = u"개요 1";
  first.para_shape_id = doc.para_shape_id(outline);
  Style normal = doc.styles[0];
  doc.styles = {first, normal};
  ASSERT_EQ(doc.style_on_shortcut(1), 0);

  apply_style(m, 1);
  InsertText(m, "머리");
  paragraph_break(m, true);
  InsertText(m, "1번");
  auto paras = body(m.document());
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(paras[0].style_id, 1);
  EXPECT_EQ(paras[1].style_id, 0);
  EXPECT_EQ(m.document().para_shapes[paras[1].para_shape_id].head, HeadType::Outline);
  EXPECT_EQ(m.document().para_shapes[paras[0].para_shape_id].head, HeadType::None);
  // The selection made for it is gone: typing went on at the caret.
  EXPECT_EQ(text_of(paras[1]), "1번");
}

TEST(DocModelText, EndnoteAndOutlineNumber) {
  DocumentModel m;
  InsertText(m, "머리말");
  run(m, "BreakPara");
  endnote(m, true);
  InsertText(m, "1. 문제");
  run(m, "BreakPara");
  endnote(m, false);
  InsertText(m, "2.");
  const Document& d = m.document();
  auto notes = controls<Note>(d);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->kind, NoteKind::Endnote);
  // As the word processor makes it: its number, a space, and nothing typed into it.
  EXPECT_EQ(text_of(notes[0]->paragraphs), " ");
  ASSERT_TRUE(notes[0]->paragraphs[0].content[0].control);
  EXPECT_NE(notes[0]->paragraphs[0].content[0].control->as<AutoNumber>(), nullptr);
  auto paras = body(d);
  ASSERT_EQ(paras.size(), 3u);
  // The note stands first in its paragraph and typing went on in the body after it.
  ASSERT_TRUE(paras[1].content[0].control);
  EXPECT_EQ(text_of(paras[1]), "1. 문제");
  EXPECT_EQ(text_of(paras[2]), "2.");
  EXPECT_EQ(d.para_shapes[paras[0].para_shape_id].head, HeadType::None);
  EXPECT_EQ(d.para_shapes[paras[1].para_shape_id].head, HeadType::Outline);
  EXPECT_EQ(m.GetPos().list, 0);
}

TEST(DocModelText, EquationTakesTheEditFields) {
  DocumentModel m;
  InsertText(m, "식 ");
  equation(m, "{a} over {b}", 12, "HancomEQN");
  InsertText(m, " 끝");
  const Document& d = m.document();
  auto eqs = controls<Equation>(d);
  ASSERT_EQ(eqs.size(), 1u);
  EXPECT_EQ(utf8(eqs[0]->script), "{a} over {b}");
  EXPECT_EQ(utf8(eqs[0]->font_name), "HancomEQN");
  EXPECT_EQ(utf8(eqs[0]->version), "Equation Version 60");
  EXPECT_EQ(eqs[0]->base_unit, 1200u);
  EXPECT_TRUE(eqs[0]->common.treat_as_char);
  EXPECT_EQ(text_of(body(d)[0]), "식  끝");
  EXPECT_EQ(body(d)[0].length(), 2u + 8u + 2u);
}

TEST(DocModelText, GetPosSetPosMovePos) {
  DocumentModel m;
  InsertText(m, "one");
  run(m, "BreakPara");
  InsertText(m, "two words");
  const CaretPos end = m.GetPos();
  EXPECT_EQ(end.para, 1);
  EXPECT_EQ(end.pos, 9);
  m.MovePos(2);
  EXPECT_EQ(m.GetPos(), (CaretPos{0, 0, 0}));
  EXPECT_TRUE(m.SetPos(end));
  EXPECT_EQ(m.GetPos(), end);
  EXPECT_FALSE(m.SetPos(CaretPos{0, 5, 0}));
  EXPECT_FALSE(m.SetPos(CaretPos{42, 0, 0}));
  EXPECT_TRUE(m.SetPos(CaretPos{0, 0, 99}));
  EXPECT_EQ(m.GetPos().pos, 3);
  m.MovePos(3);
  EXPECT_EQ(m.GetPos(), end);
  EXPECT_FALSE(m.MovePos(999));
  // A cell's list id brings the caret back into that cell.
  create_table(m, 1, 2);
  run(m, "TableRightCell");
  InsertText(m, "cell");
  const CaretPos in_cell = m.GetPos();
  EXPECT_NE(in_cell.list, 0);
  m.MovePos(2);
  EXPECT_TRUE(m.SetPos(in_cell));
  EXPECT_EQ(m.KeyIndicator().back(), "(B1): 문자 입력");
}

TEST(DocModelText, SessionCallsAndFailures) {
  DocumentModel m;
  EXPECT_TRUE(m.RegisterModule("FilePathCheckDLL", "FilePathCheckerModule"));
  m.SetMessageBoxMode(1);
  m.SetWindowVisible(0, true);
  EXPECT_EQ(m.message_box_mode(), 1);
  EXPECT_TRUE(m.window_visible());
  EXPECT_EQ(m.PointToHwpUnit(10.5), 1050);
  EXPECT_EQ(m.HwpLineType("Solid"), 1);
  EXPECT_THROW(m.HwpLineType("Zigzag"), HwpError);
  try {
    m.Run("FrobnicateDocument");
    FAIL() << "no error";
  } catch (const HwpError& e) {
    EXPECT_NE(std::string(e.what()).find("FrobnicateDocument"), std::string::npos);
  }
  EXPECT_THROW(m.Execute("NoSuchAction", m.HParameterSet("HNoSuch")), HwpError);
  ParameterSet& bad = m.Prepare("CharShape", "HCharShape");
  bad.SetItem("Height", -5LL);
  EXPECT_THROW(m.Execute("CharShape", bad), HwpError);
  m.Quit();
  EXPECT_THROW(m.Run("BreakPara"), HwpError);
  EXPECT_THROW(m.GetPos(), HwpError);
}

// Uniform size at the end of a job: SelectAll and CharShape reach into table cells; equations
// keep their own base size.
TEST(DocModelText, SelectAllCharShapeReachesTableCells) {
  DocumentModel m;
  wording(m, "본문 ", 12);
  equation(m, "y", 12);
  create_table(m, 1, 2);
  wording(m, "칸", 10, true);
  run(m, "CloseEx");
  wording(m, " 뒤", 9);
  run(m, "SelectAll");
  plimora::automation::SetCharHeight(m, 15);
  run(m, "Cancel");
  const Document& d = m.document();
  const auto paras = body(d);
  for (std::size_t pos : {0u, 1u, 2u}) EXPECT_EQ(height_at(d, paras[0], pos), 1500) << pos;
  const Table& t = first_table(d);
  EXPECT_EQ(height_at(d, t.cell_at(0, 0)->paragraphs[0], 0), 1500);
  EXPECT_EQ(height_at(d, t.cell_at(0, 1)->paragraphs[0], 0), 1500);
  EXPECT_EQ(controls<Equation>(d).at(0)->base_unit, 1200u);
  EXPECT_EQ(height_at(d, paras[0], paras[0].length() - 1), 1500);
}

TEST(DocModelText, RightShiftBlockIndentsTheCaretParagraph) {
  DocumentModel m;
  InsertText(m, "a");
  run(m, "BreakPara");
  run(m, "RightShiftBlock");
  run(m, "RightShiftBlock");
  InsertText(m, "b");
  const Document& d = m.document();
  const auto paras = body(d);
  EXPECT_EQ(d.para_shapes[paras[0].para_shape_id].margin_left, 0);
  EXPECT_EQ(d.para_shapes[paras[1].para_shape_id].margin_left, 4000);
}

TEST(DocModelText, TabsInTextBecomeTabControls) {
  DocumentModel m;
  InsertText(m, "① 2\t② 3");
  const auto paras = body(m.document());
  ASSERT_EQ(paras.size(), 1u);
  EXPECT_EQ(text_of(paras[0]), "① 2\t② 3");
  EXPECT_EQ(paras[0].length(), 3u + 8u + 3u);
  EXPECT_EQ(m.GetPos().pos, 14);
}

TEST(DocModelText, MovePosCodes) {
  DocumentModel m;
  InsertText(m, "ab");
  run(m, "BreakLine");
  InsertText(m, "cd");
  run(m, "BreakPara");
  InsertText(m, "efg");
  struct Case {
    int id;
    CaretPos from;
    CaretPos to;
  } cases[] = {
      {4, {0, 1, 2}, {0, 0, 0}},   // list start
      {5, {0, 0, 1}, {0, 1, 3}},   // list end
      {6, {0, 0, 4}, {0, 0, 0}},   // paragraph start
      {7, {0, 0, 1}, {0, 0, 5}},   // paragraph end
      {22, {0, 0, 4}, {0, 0, 3}},  // line start (after the line break)
      {23, {0, 0, 1}, {0, 0, 2}},  // line end (before the line break)
      {23, {0, 0, 3}, {0, 0, 5}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.SetPos(c.from));
    EXPECT_TRUE(m.MovePos(c.id));
    EXPECT_EQ(m.GetPos(), c.to) << "MovePos " << c.id << " from " << c.from.para << "," << c.from.pos;
  }
  EXPECT_TRUE(m.MovePos(0, 1, 1));
  EXPECT_EQ(m.GetPos(), (CaretPos{0, 1, 1}));
  EXPECT_FALSE(m.MovePos(0, 9, 0));
  // From a cell: 24 goes to the list around the table, after it; 1 moves within the cell.
  create_table(m, 2, 2);
  InsertText(m, "xy");
  EXPECT_TRUE(m.MovePos(1, 0, 1));
  EXPECT_EQ(m.GetPos().pos, 1);
  EXPECT_NE(m.GetPos().list, 0);
  EXPECT_TRUE(m.MovePos(24));
  EXPECT_EQ(m.GetPos(), (CaretPos{0, 1, 9}));
  EXPECT_FALSE(m.MovePos(24));
}
