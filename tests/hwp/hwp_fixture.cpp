#include "tests/hwp/hwp_fixture.h"

#include "hwp/builders.h"
#include "hwp/default_document.h"

namespace plimora::hwp::testing {

std::vector<uint8_t> tiny_png() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
          0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
          0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
          0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

namespace {

Paragraph text_paragraph(const std::u16string& text, uint32_t shape, uint8_t style = kStyleNormal,
                         uint16_t para_shape = 0) {
  Paragraph p;
  p.style_id = style;
  p.para_shape_id = para_shape;
  p.char_runs = {CharRun{0, shape}};
  p.insert_text(0, text);
  return p;
}

}  // namespace

Document make_fixture(const FixtureOptions& options) {
  Document doc = make_default_document();
  Section& s = doc.sections.front();
  s.columns.count = 2;
  s.columns.gap = static_cast<int16_t>(mm_to_units(8));

  CharShape big_bold = doc.char_shapes[1];
  big_bold.height = 1200;
  big_bold.bold = true;
  const uint32_t bold12 = doc.char_shape_id(big_bold);
  CharShape small = doc.char_shapes[1];
  small.height = 900;
  const uint32_t plain9 = doc.char_shape_id(small);

  auto& paras = s.paragraphs;
  paras.clear();

  // 0: "1." bold 12 pt, then plain 10 pt.
  Paragraph p0 = text_paragraph(u"1. 다음 식을 계산하시오.", 1);
  p0.set_char_shape(0, 2, bold12);
  paras.push_back(std::move(p0));

  // 1: outline heading.
  paras.push_back(text_paragraph(u"문제", 1, kStyleOutline1, doc.styles[kStyleOutline1].para_shape_id));

  // 2: an inline equation between text, and a line break.
  Paragraph p2 = text_paragraph(u"값은 ", 1);
  if (options.equations) p2.insert_control(p2.length(), make_control(make_equation(u"x^2 + {1} over {2}")));
  p2.insert_text(p2.length(), u" 이다.\n둘째 줄", plain9);
  paras.push_back(std::move(p2));

  // 3: a 2 x 3 table; the top-left cell spans two columns; the last cell has top and
  // bottom rules only.
  Table t = make_table(2, 3, {8504, 8504, 8504}, kBorderFillSolid, 1);
  t.common.treat_as_char = true;
  TableCell* first = t.cell_at(0, 0);
  first->col_span = 2;
  first->width = 2 * 8504;
  t.cells.erase(t.cells.begin() + 1);  // (0,1) is covered by the merge
  t.cell_at(0, 0)->paragraphs.front().insert_text(0, u"머리");
  t.cell_at(0, 2)->paragraphs.front().insert_text(0, u"셋");
  t.cell_at(1, 0)->paragraphs.front().insert_text(0, u"가");
  t.cell_at(1, 1)->paragraphs.front().insert_text(0, u"나");
  BorderFill rules = doc.border_fills[kBorderFillSolid - 1];
  rules.sides[kSideLeft].type = 0;
  rules.sides[kSideRight].type = 0;
  TableCell* last = t.cell_at(1, 2);
  last->border_fill_id = doc.border_fill_id(rules);
  last->paragraphs.front().insert_text(0, u"다");
  update_table_size(t);
  Paragraph p3 = text_paragraph(u"", 1);
  p3.insert_control(0, make_control(std::move(t)));
  paras.push_back(std::move(p3));

  // 4: a picture 40 x 30 mm.
  Paragraph p4 = text_paragraph(u"", 1);
  p4.insert_control(0, make_control(add_picture(doc, tiny_png(), 40.0, 30.0)));
  paras.push_back(std::move(p4));

  // 5: an endnote after the text.
  Paragraph p5 = text_paragraph(u"정답", 1);
  auto note = make_note(NoteKind::Endnote, 1, 1, doc.styles[kStyleEndnote].para_shape_id, kStyleEndnote);
  note->as<Note>()->paragraphs.front().insert_text(9, u"풀이: 3");
  p5.insert_control(p5.length(), note);
  paras.push_back(std::move(p5));

  // 6: starts the second column; 7: starts a new page.
  Paragraph p6 = text_paragraph(u"둘째 단", 1);
  p6.breaks = kBreakColumn;
  paras.push_back(std::move(p6));
  Paragraph p7 = text_paragraph(u"다음 쪽", 1);
  p7.breaks = kBreakPage;
  paras.push_back(std::move(p7));
  return doc;
}

}  // namespace plimora::hwp::testing
