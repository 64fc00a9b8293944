// Contents/header.xml back into the document's fonts, border fills, character and paragraph
// shapes, tab definitions, numberings and styles.
#include "hwp/hwpx_read_parts.h"

#include <algorithm>

#include "hwp/hwpx_dom.h"

namespace plimora::hwp::hwpx {

namespace {

const char* const kLangNames[kLangCount] = {"HANGUL", "LATIN", "HANJA", "JAPANESE", "OTHER", "SYMBOL", "USER"};
const char* const kLangAttrs[kLangCount] = {"hangul", "latin", "hanja", "japanese", "other", "symbol", "user"};
const char* const kLineTypes[] = {"NONE",   "SOLID",       "DASH",       "DOT",        "DASH_DOT",       "DASH_DOT_DOT",
                                  "LONG_DASH", "CIRCLE",   "DOUBLE_SLIM", "SLIM_THICK", "THICK_SLIM", "SLIM_THICK_SLIM"};
const char* const kLineWidths[] = {"0.1 mm", "0.12 mm", "0.15 mm", "0.2 mm", "0.25 mm", "0.3 mm", "0.4 mm", "0.5 mm",
                                   "0.6 mm", "0.7 mm",  "1.0 mm",  "1.5 mm", "2.0 mm",  "3.0 mm", "4.0 mm", "5.0 mm"};

// Items of a list keyed by their "id" attribute; ids past the list grow it. The lists' ids are
// 16-bit in the format: a larger one would only make a tiny file allocate without bound.
template <typename T> T& at_id(std::vector<T>& list, long long id) {
  if (id < 0) id = static_cast<long long>(list.size());
  if (id > 0xFFFF) throw FormatError("HWPX header item id out of range: " + std::to_string(id));
  if (static_cast<std::size_t>(id) >= list.size()) list.resize(static_cast<std::size_t>(id) + 1);
  return list[static_cast<std::size_t>(id)];
}

template <typename T> void per_lang(const xmlNode* n, std::array<T, kLangCount>& values) {
  if (!n) return;
  for (int l = 0; l < kLangCount; ++l)
    values[l] = static_cast<T>(num(n, kLangAttrs[l], static_cast<long long>(values[l])));
}

void read_fonts(const xmlNode* list, Document& doc) {
  for (const xmlNode* face : elements(list)) {
    if (!is(face, "fontface")) continue;
    const int lang = index_of(kLangNames, kLangCount, attr(face, "lang"), -1);
    if (lang < 0) continue;
    for (const xmlNode* f : elements(face)) {
      if (!is(f, "font")) continue;
      FaceName& name = at_id(doc.fonts[lang], num(f, "id", -1));
      name.name = utf16(attr(f, "face"));
      if (const xmlNode* sub = child(f, "substFont")) {
        name.attr |= 0x80;
        name.alternate_name = utf16(attr(sub, "face"));
      }
    }
  }
}

BorderLine border_line(const xmlNode* n) {
  BorderLine line;
  if (!n) return line;
  line.type = static_cast<uint8_t>(index_of(kLineTypes, 12, attr(n, "type"), 1));
  line.width = static_cast<uint8_t>(index_of(kLineWidths, 16, attr(n, "width"), 0));
  line.color = parse_color(attr(n, "color"));
  return line;
}

void read_border_fills(const xmlNode* list, Document& doc) {
  for (const xmlNode* b : elements(list)) {
    if (!is(b, "borderFill")) continue;
    const long long id = num(b, "id", -1);
    BorderFill& fill = at_id(doc.border_fills, id > 0 ? id - 1 : -1);
    fill.attr = static_cast<uint16_t>((attr(b, "threeD") == "1" ? 1 : 0) | (attr(b, "shadow") == "1" ? 2 : 0));
    fill.sides[kSideLeft] = border_line(child(b, "leftBorder"));
    fill.sides[kSideRight] = border_line(child(b, "rightBorder"));
    fill.sides[kSideTop] = border_line(child(b, "topBorder"));
    fill.sides[kSideBottom] = border_line(child(b, "bottomBorder"));
    fill.diagonal = border_line(child(b, "diagonal"));
    if (const xmlNode* brush = child(child(b, "fillBrush"), "winBrush")) {
      fill.fill_type = 1;
      fill.face_color = parse_color(attr(brush, "faceColor"), 0xFFFFFFFF);
      fill.hatch_color = parse_color(attr(brush, "hatchColor"));
    }
  }
}

void read_char_shapes(const xmlNode* list, Document& doc) {
  for (const xmlNode* c : elements(list)) {
    if (!is(c, "charPr")) continue;
    CharShape& s = at_id(doc.char_shapes, num(c, "id", -1));
    s.height = static_cast<int32_t>(num(c, "height", 1000));
    s.text_color = parse_color(attr(c, "textColor"));
    s.shade_color = parse_color(attr(c, "shadeColor"), 0xFFFFFFFF);
    s.border_fill_id = static_cast<uint16_t>(num(c, "borderFillIDRef", 0));
    per_lang(child(c, "fontRef"), s.font_ids);
    per_lang(child(c, "ratio"), s.ratio);
    per_lang(child(c, "spacing"), s.spacing);
    per_lang(child(c, "relSz"), s.relative_size);
    per_lang(child(c, "offset"), s.offset);
    s.italic = child(c, "italic") != nullptr;
    s.bold = child(c, "bold") != nullptr;
  }
}

void read_tab_defs(const xmlNode* list, Document& doc) {
  static const char* const kKinds[] = {"LEFT", "RIGHT", "CENTER", "DECIMAL"};
  for (const xmlNode* t : elements(list)) {
    if (!is(t, "tabPr")) continue;
    TabDef& def = at_id(doc.tab_defs, num(t, "id", -1));
    def.attr = (attr(t, "autoTabLeft") == "1" ? 1u : 0u) | (attr(t, "autoTabRight") == "1" ? 2u : 0u);
    def.stops.clear();
    for (const xmlNode* item : elements(t)) {
      if (!is(item, "tabItem")) continue;
      TabStop stop;
      stop.position = static_cast<int32_t>(num(item, "pos"));
      stop.kind = static_cast<uint8_t>(index_of(kKinds, 4, attr(item, "type")));
      stop.fill = static_cast<uint8_t>(index_of(kLineTypes, 12, attr(item, "leader"), 0));
      def.stops.push_back(stop);
    }
  }
}

void read_numberings(const xmlNode* list, Document& doc) {
  static const char* const kAligns[] = {"LEFT", "CENTER", "RIGHT"};
  static const char* const kFormats[] = {"DIGIT", "CIRCLED_DIGIT", "ROMAN_CAPITAL", "ROMAN_SMALL", "LATIN_CAPITAL",
                                         "LATIN_SMALL", "CIRCLED_LATIN_CAPITAL", "CIRCLED_LATIN_SMALL",
                                         "HANGUL_SYLLABLE", "CIRCLED_HANGUL_SYLLABLE", "HANGUL_JAMO",
                                         "CIRCLED_HANGUL_JAMO", "HANGUL_PHONETIC", "IDEOGRAPH", "CIRCLED_IDEOGRAPH"};
  for (const xmlNode* n : elements(list)) {
    if (!is(n, "numbering")) continue;
    const long long id = num(n, "id", -1);
    Numbering& numbering = at_id(doc.numberings, id > 0 ? id - 1 : -1);
    numbering.start = static_cast<uint16_t>(num(n, "start", 1));
    for (const xmlNode* h : elements(n)) {
      if (!is(h, "paraHead")) continue;
      const long long level = num(h, "level", 0);
      if (level < 1 || level > static_cast<long long>(numbering.levels.size())) continue;
      NumberingLevel& l = numbering.levels[static_cast<std::size_t>(level - 1)];
      l.attr = static_cast<uint32_t>(index_of(kAligns, 3, attr(h, "align"))) |
               (attr(h, "useInstWidth") == "1" ? 4u : 0u) | (attr(h, "autoIndent") == "1" ? 8u : 0u) |
               (attr(h, "textOffsetType") == "HWPUNIT" ? 0x10u : 0u) |
               (static_cast<uint32_t>(index_of(kFormats, 15, attr(h, "numFormat"))) << 5);
      l.width_adjust = static_cast<uint16_t>(num(h, "widthAdjust"));
      l.text_distance = static_cast<uint16_t>(num(h, "textOffset", 50));
      l.char_shape_id = static_cast<uint32_t>(num(h, "charPrIDRef", 0xFFFFFFFF));
      l.format = utf16(text(h));
      l.start = static_cast<uint32_t>(num(h, "start", 1));
    }
  }
}

int32_t margin(const xmlNode* margins, const char* name) {
  return static_cast<int32_t>(num(child(margins, name), "value"));
}

void read_para_shapes(const xmlNode* list, Document& doc) {
  static const char* const kAligns[] = {"JUSTIFY", "LEFT", "RIGHT", "CENTER", "DISTRIBUTE", "DISTRIBUTE_SPACE"};
  static const char* const kHeads[] = {"NONE", "OUTLINE", "NUMBER", "BULLET"};
  static const char* const kSpacing[] = {"PERCENT", "FIXED", "BETWEEN_LINES", "AT_LEAST"};
  for (const xmlNode* p : elements(list)) {
    if (!is(p, "paraPr")) continue;
    ParaShape& s = at_id(doc.para_shapes, num(p, "id", -1));
    s.tab_def_id = static_cast<uint16_t>(num(p, "tabPrIDRef"));
    s.align = static_cast<Align>(index_of(kAligns, 6, attr(child(p, "align"), "horizontal")));
    // Outline levels 8-10 come only in the newer form; the model, like the binary form, keeps
    // them as its deepest level (0-based 6).
    const xmlNode* h = case_child(p, "heading");
    if (!h) h = child(p, "heading");
    if (h) {
      s.head = static_cast<HeadType>(index_of(kHeads, 4, attr(h, "type")));
      s.numbering_id = static_cast<uint16_t>(num(h, "idRef"));
      s.level = static_cast<uint8_t>(std::min<long long>(6, std::max<long long>(0, num(h, "level"))));
    }
    if (const xmlNode* m = child(p, "margin")) {
      s.indent = margin(m, "intent");
      s.margin_left = margin(m, "left");
      s.margin_right = margin(m, "right");
      s.spacing_before = margin(m, "prev");
      s.spacing_after = margin(m, "next");
    }
    if (const xmlNode* l = child(p, "lineSpacing")) {
      s.line_spacing_type = static_cast<uint8_t>(index_of(kSpacing, 4, attr(l, "type")));
      s.line_spacing = static_cast<int32_t>(num(l, "value", 160));
    }
    if (const xmlNode* b = child(p, "border")) {
      s.border_fill_id = static_cast<uint16_t>(num(b, "borderFillIDRef"));
      s.border_spacing = {static_cast<int16_t>(num(b, "offsetLeft")), static_cast<int16_t>(num(b, "offsetRight")),
                          static_cast<int16_t>(num(b, "offsetTop")), static_cast<int16_t>(num(b, "offsetBottom"))};
    }
  }
}

void read_styles(const xmlNode* list, Document& doc) {
  for (const xmlNode* s : elements(list)) {
    if (!is(s, "style")) continue;
    Style& style = at_id(doc.styles, num(s, "id", -1));
    style.kind = attr(s, "type") == "CHAR" ? 1 : 0;
    style.name = utf16(attr(s, "name"));
    style.english_name = utf16(attr(s, "engName"));
    style.para_shape_id = static_cast<uint16_t>(num(s, "paraPrIDRef"));
    style.char_shape_id = static_cast<uint16_t>(num(s, "charPrIDRef"));
    style.next_style_id = static_cast<uint8_t>(num(s, "nextStyleIDRef"));
    style.lang_id = static_cast<int16_t>(num(s, "langID", 1042));
  }
}

}  // namespace

void read_header(const std::string& xml, Document& doc) {
  const XmlPart part(xml, "Contents/header.xml");
  const xmlNode* head = part.root();
  if (const xmlNode* b = child(head, "beginNum")) {
    DocProperties& p = doc.properties;
    p.page_start = static_cast<uint16_t>(num(b, "page", 1));
    p.footnote_start = static_cast<uint16_t>(num(b, "footnote", 1));
    p.endnote_start = static_cast<uint16_t>(num(b, "endnote", 1));
    p.picture_start = static_cast<uint16_t>(num(b, "pic", 1));
    p.table_start = static_cast<uint16_t>(num(b, "tbl", 1));
    p.equation_start = static_cast<uint16_t>(num(b, "equation", 1));
  }
  const xmlNode* refs = child(head, "refList");
  if (!refs) throw FormatError("HWPX header without its reference lists");
  read_fonts(child(refs, "fontfaces"), doc);
  read_border_fills(child(refs, "borderFills"), doc);
  read_char_shapes(child(refs, "charProperties"), doc);
  read_tab_defs(child(refs, "tabProperties"), doc);
  read_numberings(child(refs, "numberings"), doc);
  read_para_shapes(child(refs, "paraProperties"), doc);
  read_styles(child(refs, "styles"), doc);
}

}  // namespace plimora::hwp::hwpx
