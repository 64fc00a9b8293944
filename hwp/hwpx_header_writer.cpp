// Contents/header.xml: the document's fonts, border fills, character and paragraph shapes,
// tab definitions, numberings and styles.
#include "hwp/hwpx_parts.h"
#include "hwp/hwpx_xml.h"

namespace plimora::hwp::hwpx {

namespace {

const char* const kLangNames[kLangCount] = {"HANGUL", "LATIN", "HANJA", "JAPANESE", "OTHER", "SYMBOL", "USER"};
const char* const kLangAttrs[kLangCount] = {"hangul", "latin", "hanja", "japanese", "other", "symbol", "user"};

template <typename T> void per_lang(XmlOut& out, const char* name, const std::array<T, kLangCount>& values) {
  out.open(name);
  for (int l = 0; l < kLangCount; ++l) out.attr(kLangAttrs[l], static_cast<long long>(values[l]));
  out.close();
}

void write_fonts(XmlOut& out, const Document& doc) {
  out.open("hh:fontfaces");
  out.attr("itemCnt", kLangCount);
  for (int l = 0; l < kLangCount; ++l) {
    out.open("hh:fontface");
    out.attr("lang", kLangNames[l]);
    out.attr("fontCnt", static_cast<long long>(doc.fonts[l].size()));
    for (std::size_t i = 0; i < doc.fonts[l].size(); ++i) {
      out.open("hh:font");
      out.attr("id", static_cast<long long>(i));
      out.attr("face", utf8(doc.fonts[l][i].name));
      out.attr("type", "TTF");
      out.attr("isEmbedded", "0");
      out.close();
    }
    out.close();
  }
  out.close();
}

void border_line(XmlOut& out, const char* name, const BorderLine& line) {
  out.open(name);
  out.attr("type", line_type(line.type));
  out.attr("width", line_width(line.width));
  out.attr("color", color(line.color));
  out.close();
}

void write_border_fills(XmlOut& out, const Document& doc) {
  out.open("hh:borderFills");
  out.attr("itemCnt", static_cast<long long>(doc.border_fills.size()));
  for (std::size_t i = 0; i < doc.border_fills.size(); ++i) {
    const BorderFill& b = doc.border_fills[i];
    out.open("hh:borderFill");
    out.attr("id", static_cast<long long>(i + 1));
    out.attr("threeD", (b.attr & 1) ? "1" : "0");
    out.attr("shadow", (b.attr & 2) ? "1" : "0");
    out.attr("centerLine", "NONE");
    out.attr("breakCellSeparateLine", "0");
    border_line(out, "hh:leftBorder", b.sides[kSideLeft]);
    border_line(out, "hh:rightBorder", b.sides[kSideRight]);
    border_line(out, "hh:topBorder", b.sides[kSideTop]);
    border_line(out, "hh:bottomBorder", b.sides[kSideBottom]);
    border_line(out, "hh:diagonal", b.diagonal);
    if (b.fill_type & 1) {
      out.open("hc:fillBrush");
      out.open("hc:winBrush");
      out.attr("faceColor", color(b.face_color));
      out.attr("hatchColor", color(b.hatch_color));
      out.attr("alpha", "0");
      out.close();
      out.close();
    }
    out.close();
  }
  out.close();
}

void write_char_shapes(XmlOut& out, const Document& doc) {
  out.open("hh:charProperties");
  out.attr("itemCnt", static_cast<long long>(doc.char_shapes.size()));
  for (std::size_t i = 0; i < doc.char_shapes.size(); ++i) {
    const CharShape& c = doc.char_shapes[i];
    out.open("hh:charPr");
    out.attr("id", static_cast<long long>(i));
    out.attr("height", static_cast<long long>(c.height));
    out.attr("textColor", color(c.text_color));
    out.attr("shadeColor", color(c.shade_color));
    out.attr("useFontSpace", "0");
    out.attr("useKerning", "0");
    out.attr("symMark", "NONE");
    out.attr("borderFillIDRef", static_cast<long long>(c.border_fill_id));
    per_lang(out, "hh:fontRef", c.font_ids);
    per_lang(out, "hh:ratio", c.ratio);
    per_lang(out, "hh:spacing", c.spacing);
    per_lang(out, "hh:relSz", c.relative_size);
    per_lang(out, "hh:offset", c.offset);
    if (c.italic) out.empty("hh:italic");
    if (c.bold) out.empty("hh:bold");
    out.close();
  }
  out.close();
}

void write_tab_defs(XmlOut& out, const Document& doc) {
  static const char* const kKinds[] = {"LEFT", "RIGHT", "CENTER", "DECIMAL"};
  out.open("hh:tabProperties");
  out.attr("itemCnt", static_cast<long long>(doc.tab_defs.size()));
  for (std::size_t i = 0; i < doc.tab_defs.size(); ++i) {
    const TabDef& t = doc.tab_defs[i];
    out.open("hh:tabPr");
    out.attr("id", static_cast<long long>(i));
    out.attr("autoTabLeft", (t.attr & 1) ? "1" : "0");
    out.attr("autoTabRight", (t.attr & 2) ? "1" : "0");
    for (const TabStop& s : t.stops) {
      out.open("hh:tabItem");
      out.attr("pos", static_cast<long long>(s.position));
      out.attr("type", kKinds[s.kind < 4 ? s.kind : 0]);
      out.attr("leader", line_type(s.fill));
      out.close();
    }
    out.close();
  }
  out.close();
}

void write_numberings(XmlOut& out, const Document& doc) {
  static const char* const kAligns[] = {"LEFT", "CENTER", "RIGHT", "LEFT"};
  static const char* const kFormats[] = {"DIGIT", "CIRCLED_DIGIT", "ROMAN_CAPITAL", "ROMAN_SMALL", "LATIN_CAPITAL",
                                         "LATIN_SMALL", "CIRCLED_LATIN_CAPITAL", "CIRCLED_LATIN_SMALL",
                                         "HANGUL_SYLLABLE", "CIRCLED_HANGUL_SYLLABLE", "HANGUL_JAMO",
                                         "CIRCLED_HANGUL_JAMO", "HANGUL_PHONETIC", "IDEOGRAPH", "CIRCLED_IDEOGRAPH"};
  out.open("hh:numberings");
  out.attr("itemCnt", static_cast<long long>(doc.numberings.size()));
  for (std::size_t i = 0; i < doc.numberings.size(); ++i) {
    const Numbering& n = doc.numberings[i];
    out.open("hh:numbering");
    out.attr("id", static_cast<long long>(i + 1));
    out.attr("start", static_cast<long long>(n.start));
    for (std::size_t l = 0; l < n.levels.size(); ++l) {
      const NumberingLevel& level = n.levels[l];
      const unsigned shape = (level.attr >> 5) & 0x0F;
      out.open("hh:paraHead");
      out.attr("start", static_cast<long long>(level.start));
      out.attr("level", static_cast<long long>(l + 1));
      out.attr("align", kAligns[level.attr & 3]);
      out.attr("useInstWidth", (level.attr & 4) ? "1" : "0");
      out.attr("autoIndent", (level.attr & 8) ? "1" : "0");
      out.attr("widthAdjust", static_cast<long long>(level.width_adjust));
      out.attr("textOffsetType", (level.attr & 0x10) ? "HWPUNIT" : "PERCENT");
      out.attr("textOffset", static_cast<long long>(level.text_distance));
      out.attr("numFormat", kFormats[shape < 15 ? shape : 0]);
      out.attr("charPrIDRef", static_cast<long long>(level.char_shape_id));
      out.attr("checkable", "0");
      out.text(utf8(level.format));
      out.close();
    }
    out.close();
  }
  out.close();
}

void margin(XmlOut& out, const char* name, int32_t value) {
  out.open(name);
  out.attr("value", static_cast<long long>(value));
  out.attr("unit", "HWPUNIT");
  out.close();
}

void write_para_shapes(XmlOut& out, const Document& doc) {
  static const char* const kAligns[] = {"JUSTIFY", "LEFT", "RIGHT", "CENTER", "DISTRIBUTE", "DISTRIBUTE_SPACE"};
  static const char* const kHeads[] = {"NONE", "OUTLINE", "NUMBER", "BULLET"};
  static const char* const kSpacing[] = {"PERCENT", "FIXED", "BETWEEN_LINES", "AT_LEAST"};
  out.open("hh:paraProperties");
  out.attr("itemCnt", static_cast<long long>(doc.para_shapes.size()));
  for (std::size_t i = 0; i < doc.para_shapes.size(); ++i) {
    const ParaShape& p = doc.para_shapes[i];
    out.open("hh:paraPr");
    out.attr("id", static_cast<long long>(i));
    out.attr("tabPrIDRef", static_cast<long long>(p.tab_def_id));
    out.attr("condense", "0");
    out.attr("fontLineHeight", "0");
    out.attr("snapToGrid", "1");
    out.attr("suppressLineNumbers", "0");
    out.attr("checked", "0");
    out.open("hh:align");
    out.attr("horizontal", kAligns[static_cast<int>(p.align) < 6 ? static_cast<int>(p.align) : 0]);
    out.attr("vertical", "BASELINE");
    out.close();
    out.open("hh:heading");
    out.attr("type", kHeads[static_cast<int>(p.head) & 3]);
    out.attr("idRef", static_cast<long long>(p.numbering_id));
    out.attr("level", static_cast<long long>(p.level));
    out.close();
    out.open("hh:margin");
    margin(out, "hc:intent", p.indent);
    margin(out, "hc:left", p.margin_left);
    margin(out, "hc:right", p.margin_right);
    margin(out, "hc:prev", p.spacing_before);
    margin(out, "hc:next", p.spacing_after);
    out.close();
    out.open("hh:lineSpacing");
    out.attr("type", kSpacing[p.line_spacing_type & 3]);
    out.attr("value", static_cast<long long>(p.line_spacing));
    out.attr("unit", "HWPUNIT");
    out.close();
    out.open("hh:border");
    out.attr("borderFillIDRef", static_cast<long long>(p.border_fill_id));
    out.attr("offsetLeft", static_cast<long long>(p.border_spacing[0]));
    out.attr("offsetRight", static_cast<long long>(p.border_spacing[1]));
    out.attr("offsetTop", static_cast<long long>(p.border_spacing[2]));
    out.attr("offsetBottom", static_cast<long long>(p.border_spacing[3]));
    out.attr("connect", "0");
    out.attr("ignoreMargin", "0");
    out.close();
    out.close();
  }
  out.close();
}

void write_styles(XmlOut& out, const Document& doc) {
  out.open("hh:styles");
  out.attr("itemCnt", static_cast<long long>(doc.styles.size()));
  for (std::size_t i = 0; i < doc.styles.size(); ++i) {
    const Style& s = doc.styles[i];
    out.open("hh:style");
    out.attr("id", static_cast<long long>(i));
    out.attr("type", s.kind == 1 ? "CHAR" : "PARA");
    out.attr("name", utf8(s.name));
    out.attr("engName", utf8(s.english_name));
    out.attr("paraPrIDRef", static_cast<long long>(s.para_shape_id));
    out.attr("charPrIDRef", static_cast<long long>(s.char_shape_id));
    out.attr("nextStyleIDRef", static_cast<long long>(s.next_style_id));
    out.attr("langID", static_cast<long long>(s.lang_id));
    out.attr("lockForm", "0");
    out.close();
  }
  out.close();
}

}  // namespace

std::string header_xml(const Document& doc) {
  XmlOut out;
  out.open("hh:head");
  declare_namespaces(out);
  out.attr("version", "1.2");
  out.attr("secCnt", static_cast<long long>(doc.sections.size()));
  const DocProperties& p = doc.properties;
  out.open("hh:beginNum");
  out.attr("page", static_cast<long long>(p.page_start));
  out.attr("footnote", static_cast<long long>(p.footnote_start));
  out.attr("endnote", static_cast<long long>(p.endnote_start));
  out.attr("pic", static_cast<long long>(p.picture_start));
  out.attr("tbl", static_cast<long long>(p.table_start));
  out.attr("equation", static_cast<long long>(p.equation_start));
  out.close();
  out.open("hh:refList");
  write_fonts(out, doc);
  write_border_fills(out, doc);
  write_char_shapes(out, doc);
  write_tab_defs(out, doc);
  write_numberings(out, doc);
  write_para_shapes(out, doc);
  write_styles(out, doc);
  out.close();
  out.close();
  return out.finish();
}

}  // namespace plimora::hwp::hwpx
