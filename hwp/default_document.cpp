#include "hwp/default_document.h"

namespace plimora::hwp {
namespace {

// A face with its type information and its Latin name, as the word processor records the
// fonts it ships.
FaceName face(const char16_t* name, std::array<uint8_t, 10> type_info, const char16_t* default_name) {
  FaceName f;
  f.name = name;
  f.attr = 0x61;  // type information and default name follow; TrueType
  f.type_info = type_info;
  f.default_name = default_name;
  return f;
}

CharShape char_shape(uint16_t font, int32_t height, uint8_t ratio = 100, int8_t spacing = 0) {
  CharShape c;
  c.font_ids.fill(font);
  c.ratio.fill(ratio);
  c.spacing.fill(spacing);
  c.height = height;
  c.border_fill_id = kBorderFillNone;
  return c;
}

ParaShape para_shape(uint32_t attr1, int32_t margin_left, int32_t line_spacing = 160) {
  ParaShape p;
  p.align = static_cast<Align>((attr1 >> 2) & 7);
  p.head = static_cast<HeadType>((attr1 >> 23) & 3);
  p.level = static_cast<uint8_t>((attr1 >> 25) & 7);
  p.other_attr1 = attr1 & ~((7u << 2) | (3u << 23) | (7u << 25));
  p.margin_left = margin_left;
  p.line_spacing = line_spacing;
  p.border_fill_id = kBorderFillNone;
  return p;
}

Style style(const char16_t* name, const char16_t* english, uint8_t self, uint16_t para, uint16_t chr,
            uint8_t kind = 0) {
  Style s;
  s.name = name;
  s.english_name = english;
  s.kind = kind;
  s.next_style_id = self;
  s.para_shape_id = para;
  s.char_shape_id = chr;
  return s;
}

Numbering outline_numbering() {
  static const char16_t* formats[7] = {u"^1.", u"^2.", u"^3)", u"^4)", u"(^5)", u"(^6)", u"^7"};
  static const uint32_t attrs[7] = {0x0C, 0x10C, 0x0C, 0x10C, 0x0C, 0x10C, 0x2C};
  Numbering n;
  for (int i = 0; i < 7; ++i) {
    n.levels[i].attr = attrs[i];
    n.levels[i].format = formats[i];
  }
  n.start = 0;
  // Levels 8 to 10: empty heads, then their start numbers.
  n.extended.assign(42, 0);
  for (int i = 0; i < 3; ++i) {
    n.extended.push_back(1);
    n.extended.insert(n.extended.end(), 3, 0);
  }
  return n;
}

}  // namespace

Document make_default_document() {
  Document d;
  for (auto& group : d.fonts) {
    group.push_back(face(u"함초롬돋움", {2, 0x0b, 6, 4, 0, 1, 1, 1, 1, 1}, u"HCR Dotum"));
    group.push_back(face(u"함초롬바탕", {2, 3, 6, 4, 0, 1, 1, 1, 1, 1}, u"HCR Batang"));
  }

  BorderFill none;
  none.diagonal = BorderLine{1, 0, 0};
  none.other_fill = {0, 0, 0, 0};
  d.border_fills.push_back(none);
  BorderFill white = none;
  white.fill_type = 1;
  white.face_color = 0xFFFFFFFF;
  white.hatch_color = 0;
  white.hatch_style = -1;
  white.other_fill = {0, 0, 0, 0, 0};
  d.border_fills.push_back(white);
  BorderFill solid = none;
  for (auto& side : solid.sides) side = BorderLine{1, 1, 0};
  solid.diagonal = BorderLine{1, 0, 0};
  d.border_fills.push_back(solid);

  d.char_shapes = {char_shape(0, 1000), char_shape(1, 1000), char_shape(0, 900), char_shape(0, 900, 95, -5),
                   char_shape(1, 900, 95, -5)};

  TabDef tabs;
  d.tab_defs.push_back(tabs);
  tabs.attr = 1;
  d.tab_defs.push_back(tabs);
  tabs.attr = 2;
  d.tab_defs.push_back(tabs);

  d.numberings.push_back(outline_numbering());

  d.para_shapes = {
      para_shape(0x80, 0),                                                  // 0 바탕글
      para_shape(0x02802880, 4000), para_shape(0x04802880, 6000),           // 1, 2 개요 2, 3
      para_shape(0x06802880, 8000), para_shape(0x08802880, 10000),          // 3, 4 개요 4, 5
      para_shape(0x0A802880, 12000), para_shape(0x0C802880, 14000),         // 5, 6 개요 6, 7
      para_shape(0x80, 3000),                                               // 7 본문
      para_shape(0x0, 0, 150),                                              // 8 머리말
      para_shape(0x00802880, 2000),                                         // 9 개요 1
      para_shape(0x80, 0, 130),                                             // 10 각주, 미주
      para_shape(0x180, 0),                                                 // 11 메모
  };
  d.para_shapes[8].tab_def_id = 2;
  d.para_shapes[10].indent = -2620;
  d.para_shapes[10].tab_def_id = 1;
  d.para_shapes[10].border_fill_id = kBorderFillCharacter;
  d.para_shapes[11].border_fill_id = kBorderFillCharacter;

  d.styles = {
      style(u"바탕글", u"Normal", 0, 0, 1),       style(u"본문", u"Body", 1, 7, 1),
      style(u"개요 1", u"Outline 1", 2, 9, 1),    style(u"개요 2", u"Outline 2", 3, 1, 1),
      style(u"개요 3", u"Outline 3", 4, 2, 1),    style(u"개요 4", u"Outline 4", 5, 3, 1),
      style(u"개요 5", u"Outline 5", 6, 4, 1),    style(u"개요 6", u"Outline 6", 7, 5, 1),
      style(u"개요 7", u"Outline 7", 8, 6, 1),    style(u"쪽 번호", u"Page Number", 9, 0, 0),
      style(u"머리말", u"Header", 10, 8, 2),      style(u"각주", u"Footnote", 11, 10, 4),
      style(u"미주", u"Endnote", 12, 10, 4),      style(u"메모", u"Memo", 13, 11, 3),
  };

  Section& s = d.sections.front();
  s.def.page.width = kA4Width;
  s.def.page.height = kA4Height;
  s.def.numbering_id = 1;
  s.def.footnote.separator_length = -1;
  s.def.footnote.between_notes = 283;
  s.def.endnote.separator_length = 0x00E02FF8;
  s.def.endnote.between_notes = 0;
  for (auto& pbf : s.def.page_border_fills) pbf.border_fill_id = kBorderFillNone;
  s.columns.count = 1;
  s.columns.same_width = true;
  s.columns.gap = 0;
  Paragraph& p = s.paragraphs.front();
  p.style_id = kStyleNormal;
  p.para_shape_id = 0;
  p.char_runs = {CharRun{0, 1}};
  return d;
}

}  // namespace plimora::hwp
