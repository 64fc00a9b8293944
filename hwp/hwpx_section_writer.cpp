// Contents/sectionN.xml: the paragraphs of one section with their tables, equations,
// pictures, notes and column definitions.
#include "hwp/hwpx_parts.h"
#include "hwp/hwpx_xml.h"

namespace plimora::hwp::hwpx {

namespace {

// `section` gives the page for column widths; its definition opens the list when `opens_section`.
void paragraphs(XmlOut& out, const Document& doc, const std::vector<Paragraph>& list, const Section* section,
                bool opens_section);

unsigned bits(uint32_t v, int from, int count) { return (v >> from) & ((1u << count) - 1); }

// The placement attributes and size of a table, equation or picture.
void object_attrs(XmlOut& out, const ObjectCommon& c, const char* numbering) {
  static const char* const kWrap[] = {"SQUARE", "TOP_AND_BOTTOM", "BEHIND_TEXT", "IN_FRONT_OF_TEXT"};
  static const char* const kFlow[] = {"BOTH_SIDES", "LEFT_ONLY", "RIGHT_ONLY", "LARGEST_ONLY"};
  out.attr("id", static_cast<long long>(c.instance_id));
  out.attr("zOrder", static_cast<long long>(c.z_order));
  out.attr("numberingType", numbering);
  out.attr("textWrap", kWrap[bits(c.other_attr, 21, 2)]);
  out.attr("textFlow", kFlow[bits(c.other_attr, 24, 2)]);
  out.attr("lock", "0");
  out.attr("dropcapstyle", "None");
}

void object_placement(XmlOut& out, const ObjectCommon& c) {
  static const char* const kVertRel[] = {"PAPER", "PAGE", "PARA", "PARA"};
  static const char* const kHorzRel[] = {"PAPER", "PAGE", "COLUMN", "PARA"};
  static const char* const kAlign[] = {"TOP", "CENTER", "BOTTOM", "INSIDE", "OUTSIDE", "TOP", "TOP", "TOP"};
  static const char* const kHAlign[] = {"LEFT", "CENTER", "RIGHT", "INSIDE", "OUTSIDE", "LEFT", "LEFT", "LEFT"};
  out.open("hp:sz");
  out.attr("width", static_cast<long long>(c.width));
  out.attr("widthRelTo", "ABSOLUTE");
  out.attr("height", static_cast<long long>(c.height));
  out.attr("heightRelTo", "ABSOLUTE");
  out.attr("protect", "0");
  out.close();
  out.open("hp:pos");
  out.attr("treatAsChar", c.treat_as_char ? "1" : "0");
  out.attr("affectLSpacing", bits(c.other_attr, 2, 1) ? "1" : "0");
  out.attr("flowWithText", bits(c.other_attr, 13, 1) ? "1" : "0");
  out.attr("allowOverlap", bits(c.other_attr, 14, 1) ? "1" : "0");
  out.attr("holdAnchorAndSO", "0");
  out.attr("vertRelTo", kVertRel[bits(c.other_attr, 3, 2)]);
  out.attr("horzRelTo", kHorzRel[bits(c.other_attr, 8, 2)]);
  out.attr("vertAlign", kAlign[bits(c.other_attr, 5, 3)]);
  out.attr("horzAlign", kHAlign[bits(c.other_attr, 10, 3)]);
  out.attr("vertOffset", static_cast<long long>(c.vertical_offset));
  out.attr("horzOffset", static_cast<long long>(c.horizontal_offset));
  out.close();
  out.open("hp:outMargin");
  out.attr("left", c.outer_margins[0]);
  out.attr("right", c.outer_margins[1]);
  out.attr("top", c.outer_margins[2]);
  out.attr("bottom", c.outer_margins[3]);
  out.close();
}

void four(XmlOut& out, const char* name, int l, int r, int t, int b) {
  out.open(name);
  out.attr("left", l);
  out.attr("right", r);
  out.attr("top", t);
  out.attr("bottom", b);
  out.close();
}

void sub_list(XmlOut& out, const Document& doc, const Section* section, const std::vector<Paragraph>& list,
              const char* vert_align) {
  out.open("hp:subList");
  out.attr("id", "");
  out.attr("textDirection", "HORIZONTAL");
  out.attr("lineWrap", "BREAK");
  out.attr("vertAlign", vert_align);
  out.attr("linkListIDRef", "0");
  out.attr("linkListNextIDRef", "0");
  out.attr("textWidth", "0");
  out.attr("textHeight", "0");
  out.attr("hasTextRef", "0");
  out.attr("hasNumRef", "0");
  paragraphs(out, doc, list, section, false);
  out.close();
}

void table(XmlOut& out, const Document& doc, const Section* section, const Table& t) {
  static const char* const kVert[] = {"TOP", "CENTER", "BOTTOM", "TOP"};
  out.open("hp:tbl");
  object_attrs(out, t.common, "TABLE");
  const unsigned split = bits(t.attr, 0, 2);
  out.attr("pageBreak", split == 0 ? "NONE" : split == 1 ? "TABLE" : "CELL");
  out.attr("repeatHeader", bits(t.attr, 2, 1) ? "1" : "0");
  out.attr("rowCnt", static_cast<long long>(t.rows));
  out.attr("colCnt", static_cast<long long>(t.cols));
  out.attr("cellSpacing", static_cast<long long>(t.cell_spacing));
  out.attr("borderFillIDRef", static_cast<long long>(t.border_fill_id));
  out.attr("noAdjust", "0");
  object_placement(out, t.common);
  four(out, "hp:inMargin", t.padding[0], t.padding[1], t.padding[2], t.padding[3]);
  for (uint16_t row = 0; row < t.rows; ++row) {
    out.open("hp:tr");
    for (const TableCell& c : t.cells) {
      if (c.row != row) continue;
      out.open("hp:tc");
      out.attr("name", "");
      out.attr("header", "0");
      out.attr("hasMargin", "0");
      out.attr("protect", "0");
      out.attr("editable", "0");
      out.attr("dirty", "0");
      out.attr("borderFillIDRef", static_cast<long long>(c.border_fill_id));
      sub_list(out, doc, section, c.paragraphs, kVert[bits(c.list_attr, 5, 2)]);
      out.open("hp:cellAddr");
      out.attr("colAddr", static_cast<long long>(c.col));
      out.attr("rowAddr", static_cast<long long>(c.row));
      out.close();
      out.open("hp:cellSpan");
      out.attr("colSpan", static_cast<long long>(c.col_span));
      out.attr("rowSpan", static_cast<long long>(c.row_span));
      out.close();
      out.open("hp:cellSz");
      out.attr("width", static_cast<long long>(c.width));
      out.attr("height", static_cast<long long>(c.height));
      out.close();
      four(out, "hp:cellMargin", c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
      out.close();
    }
    out.close();
  }
  out.close();
}

void equation(XmlOut& out, const Equation& e) {
  out.open("hp:equation");
  object_attrs(out, e.common, "EQUATION");
  out.attr("version", utf8(e.version));
  out.attr("baseLine", static_cast<long long>(e.baseline));
  out.attr("textColor", color(e.color));
  out.attr("baseUnit", static_cast<long long>(e.base_unit));
  out.attr("lineMode", "CHAR");
  out.attr("font", utf8(e.font_name));
  object_placement(out, e.common);
  out.open("hp:script");
  out.text(utf8(e.script));
  out.close();
  out.close();
}

void picture(XmlOut& out, const Picture& p) {
  out.open("hp:pic");
  object_attrs(out, p.common, "PICTURE");
  out.attr("href", "");
  out.attr("groupLevel", "0");
  out.attr("instid", static_cast<long long>(p.common.instance_id));
  out.attr("reverse", "0");
  out.open("hp:orgSz");
  out.attr("width", static_cast<long long>(p.original_width));
  out.attr("height", static_cast<long long>(p.original_height));
  out.close();
  out.open("hp:imgRect");
  const long long w = p.original_width, h = p.original_height;
  const long long pts[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const char* const names[4] = {"hc:pt0", "hc:pt1", "hc:pt2", "hc:pt3"};
  for (int i = 0; i < 4; ++i) {
    out.open(names[i]);
    out.attr("x", pts[i][0]);
    out.attr("y", pts[i][1]);
    out.close();
  }
  out.close();
  out.open("hc:img");
  out.attr("binaryItemIDRef", bin_item_id(p.bin_data_id));
  out.attr("bright", static_cast<long long>(p.brightness));
  out.attr("contrast", static_cast<long long>(p.contrast));
  out.attr("effect", p.effect == 1 ? "GRAY_SCALE" : p.effect == 2 ? "BLACK_WHITE" : "REAL_PIC");
  out.attr("alpha", "0");
  out.close();
  object_placement(out, p.common);
  out.close();
}

void column_def(XmlOut& out, const ColumnDef& c, const Section* section) {
  static const char* const kKinds[] = {"NEWSPAPER", "BALANCED_NEWSPAPER", "PARALLEL"};
  static const char* const kLayouts[] = {"LEFT", "RIGHT", "MIRROR"};
  out.open("hp:ctrl");
  out.open("hp:colPr");
  out.attr("id", "");
  out.attr("type", kKinds[c.kind < 3 ? c.kind : 0]);
  out.attr("layout", kLayouts[c.direction < 3 ? c.direction : 0]);
  out.attr("colCount", static_cast<long long>(c.count));
  out.attr("sameSz", c.same_width ? "1" : "0");
  out.attr("sameGap", c.same_width ? static_cast<long long>(c.gap) : 0LL);
  if (c.line_type) {
    out.open("hp:colLine");
    out.attr("type", line_type(c.line_type));
    out.attr("width", line_width(c.line_width));
    out.attr("color", color(c.line_color));
    out.close();
  }
  if (!c.same_width && section) {
    // The file keeps relative widths (summing to 32768); the package keeps HWP units.
    const PageDef& p = section->def.page;
    const long long paper = p.landscape ? p.height : p.width;
    const long long text = paper - p.margin_left - p.margin_right - p.margin_gutter;
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      out.open("hp:colSz");
      out.attr("width", text * c.widths[i] / 32768);
      out.attr("gap", i < c.gaps.size() ? text * c.gaps[i] / 32768 : 0LL);
      out.close();
    }
  }
  out.close();
  out.close();
}

void note(XmlOut& out, const Document& doc, const Section* section, const Note& n) {
  out.open("hp:ctrl");
  out.open(n.kind == NoteKind::Footnote ? "hp:footNote" : "hp:endNote");
  out.attr("number", static_cast<long long>(n.number));
  out.attr("instId", static_cast<long long>(n.instance_id));
  sub_list(out, doc, section, n.paragraphs, "TOP");
  out.close();
  out.close();
}

const char* const kNumberFormats[] = {"DIGIT", "CIRCLED_DIGIT", "ROMAN_CAPITAL", "ROMAN_SMALL", "LATIN_CAPITAL",
                                      "LATIN_SMALL", "CIRCLED_LATIN_CAPITAL", "CIRCLED_LATIN_SMALL",
                                      "HANGUL_SYLLABLE", "CIRCLED_HANGUL_SYLLABLE", "HANGUL_JAMO",
                                      "CIRCLED_HANGUL_JAMO", "HANGUL_PHONETIC", "IDEOGRAPH", "CIRCLED_IDEOGRAPH"};

void auto_number(XmlOut& out, const AutoNumber& a) {
  static const char* const kKinds[] = {"PAGE", "FOOTNOTE", "ENDNOTE", "PICTURE", "TABLE", "EQUATION"};
  out.open("hp:ctrl");
  out.open("hp:autoNum");
  out.attr("num", static_cast<long long>(a.number));
  out.attr("numType", kKinds[static_cast<int>(a.kind) < 6 ? static_cast<int>(a.kind) : 0]);
  const unsigned shape = bits(a.other_attr, 4, 8);
  out.open("hp:autoNumFormat");
  out.attr("type", shape < 15 ? kNumberFormats[shape] : "DIGIT");
  out.attr("userChar", utf8(a.user_char ? std::u16string(1, a.user_char) : std::u16string()));
  out.attr("prefixChar", utf8(a.prefix ? std::u16string(1, a.prefix) : std::u16string()));
  out.attr("suffixChar", utf8(a.suffix ? std::u16string(1, a.suffix) : std::u16string()));
  out.attr("supscript", bits(a.other_attr, 12, 1) ? "1" : "0");
  out.close();
  out.close();
  out.close();
}

// Number shape, placement, numbering and the two flags come from the note shape's attribute bits.
void note_shape(XmlOut& out, const char* name, const NoteShape& n, bool footnote) {
  static const char* const kFootPlace[] = {"EACH_COLUMN", "MERGED_COLUMN", "RIGHT_MOST_COLUMN", "EACH_COLUMN"};
  static const char* const kEndPlace[] = {"END_OF_DOCUMENT", "END_OF_SECTION", "END_OF_DOCUMENT", "END_OF_DOCUMENT"};
  static const char* const kNumbering[] = {"CONTINUOUS", "ON_SECTION", "ON_PAGE", "CONTINUOUS"};
  const unsigned shape = bits(n.attr, 0, 8);
  out.open(name);
  out.open("hp:autoNumFormat");
  out.attr("type", shape < 15 ? kNumberFormats[shape] : "DIGIT");
  out.attr("userChar", utf8(n.user_char ? std::u16string(1, n.user_char) : std::u16string()));
  out.attr("prefixChar", utf8(n.prefix ? std::u16string(1, n.prefix) : std::u16string()));
  out.attr("suffixChar", utf8(n.suffix ? std::u16string(1, n.suffix) : std::u16string()));
  out.attr("supscript", bits(n.attr, 12, 1) ? "1" : "0");
  out.close();
  out.open("hp:noteLine");
  out.attr("length", static_cast<long long>(n.separator_length));
  out.attr("type", line_type(n.line_type));
  out.attr("width", line_width(n.line_width));
  out.attr("color", color(n.line_color));
  out.close();
  out.open("hp:noteSpacing");
  out.attr("betweenNotes", static_cast<long long>(n.between_notes));
  out.attr("belowLine", static_cast<long long>(n.margin_below));
  out.attr("aboveLine", static_cast<long long>(n.margin_above));
  out.close();
  out.open("hp:numbering");
  out.attr("type", kNumbering[bits(n.attr, 10, 2)]);
  out.attr("newNum", static_cast<long long>(n.start));
  out.close();
  out.open("hp:placement");
  out.attr("place", (footnote ? kFootPlace : kEndPlace)[bits(n.attr, 8, 2)]);
  out.attr("beneathText", bits(n.attr, 13, 1) ? "1" : "0");
  out.close();
  out.close();
}

void section_def(XmlOut& out, const SectionDef& d) {
  out.open("hp:secPr");
  out.attr("id", "");
  out.attr("textDirection", "HORIZONTAL");
  out.attr("spaceColumns", static_cast<long long>(d.column_gap));
  out.attr("tabStop", static_cast<long long>(d.default_tab));
  out.attr("outlineShapeIDRef", static_cast<long long>(d.numbering_id));
  out.attr("memoShapeIDRef", "0");
  out.attr("textVerticalWidthHead", "0");
  out.attr("masterPageCnt", "0");
  out.open("hp:grid");
  out.attr("lineGrid", static_cast<long long>(d.vertical_grid));
  out.attr("charGrid", static_cast<long long>(d.horizontal_grid));
  out.attr("wonggojiFormat", "0");
  out.close();
  out.open("hp:startNum");
  out.attr("pageStartsOn", "BOTH");
  out.attr("page", static_cast<long long>(d.page_start));
  out.attr("pic", static_cast<long long>(d.picture_start));
  out.attr("tbl", static_cast<long long>(d.table_start));
  out.attr("equation", static_cast<long long>(d.equation_start));
  out.close();
  out.open("hp:visibility");
  for (const char* flag : {"hideFirstHeader", "hideFirstFooter", "hideFirstMasterPage"}) out.attr(flag, "0");
  out.attr("border", "SHOW_ALL");
  out.attr("fill", "SHOW_ALL");
  for (const char* flag : {"hideFirstPageNum", "hideFirstEmptyLine", "showLineNumber"}) out.attr(flag, "0");
  out.close();
  const PageDef& p = d.page;
  out.open("hp:pagePr");
  // The package names the upright page "WIDELY" (as the word processor writes it).
  out.attr("landscape", p.landscape ? "NARROWLY" : "WIDELY");
  out.attr("width", static_cast<long long>(p.width));
  out.attr("height", static_cast<long long>(p.height));
  out.attr("gutterType", p.binding == 1 ? "LEFT_RIGHT" : p.binding == 2 ? "TOP_BOTTOM" : "LEFT_ONLY");
  out.open("hp:margin");
  out.attr("header", static_cast<long long>(p.margin_header));
  out.attr("footer", static_cast<long long>(p.margin_footer));
  out.attr("gutter", static_cast<long long>(p.margin_gutter));
  out.attr("left", static_cast<long long>(p.margin_left));
  out.attr("right", static_cast<long long>(p.margin_right));
  out.attr("top", static_cast<long long>(p.margin_top));
  out.attr("bottom", static_cast<long long>(p.margin_bottom));
  out.close();
  out.close();
  note_shape(out, "hp:footNotePr", d.footnote, true);
  note_shape(out, "hp:endNotePr", d.endnote, false);
  static const char* const kPages[] = {"BOTH", "EVEN", "ODD"};
  for (int i = 0; i < 3; ++i) {
    const PageBorderFill& f = d.page_border_fills[i];
    out.open("hp:pageBorderFill");
    out.attr("type", kPages[i]);
    out.attr("borderFillIDRef", static_cast<long long>(f.border_fill_id));
    out.attr("textBorder", (f.attr & 1) ? "PAPER" : "CONTENT");
    out.attr("headerInside", (f.attr & 2) ? "1" : "0");
    out.attr("footerInside", (f.attr & 4) ? "1" : "0");
    out.attr("fillArea", "PAPER");
    four(out, "hp:offset", f.offsets[0], f.offsets[1], f.offsets[2], f.offsets[3]);
    out.close();
  }
  out.close();
}

// Writes the run's text a piece at a time: hp:t opens before text and closes before an object.
class RunText {
 public:
  explicit RunText(XmlOut& out) : out_(out) {}
  void add(char16_t c) { pending_.push_back(c); }
  void element(const char* name) {
    start();
    flush_text();
    out_.empty(name);
  }
  // Closes the text; true when there was any.
  bool end() {
    if (!open_ && pending_.empty()) return false;
    start();
    flush_text();
    out_.close();
    open_ = false;
    return true;
  }
 private:
  void start() {
    if (!open_) out_.open("hp:t");
    open_ = true;
  }
  void flush_text() {
    if (pending_.empty()) return;
    out_.text(utf8(pending_));
    pending_.clear();
  }
  XmlOut& out_;
  bool open_ = false;
  std::u16string pending_;
};

void paragraph(XmlOut& out, const Document& doc, const Paragraph& para, const Section* section, bool opens_section) {
  out.open("hp:p");
  out.attr("id", "0");
  out.attr("paraPrIDRef", static_cast<long long>(para.para_shape_id));
  out.attr("styleIDRef", static_cast<long long>(para.style_id));
  out.attr("pageBreak", (para.breaks & kBreakPage) ? "1" : "0");
  out.attr("columnBreak", (para.breaks & kBreakColumn) ? "1" : "0");
  out.attr("merged", "0");
  std::size_t run = 0;
  std::size_t pos = 0;
  std::size_t index = 0;
  // The section and column definitions take a run of their own, before the text, as the word
  // processor writes them.
  if (opens_section) {
    out.open("hp:run");
    out.attr("charPrIDRef", static_cast<long long>(para.char_runs.front().char_shape_id));
    section_def(out, section->def);
    column_def(out, section->columns, section);
    out.close();
  }
  // Each object or control takes a run of its own, so that every run holds at most one piece
  // of text: readers that take a run's text as a single hp:t find all of it.
  do {
    const std::size_t run_end = run + 1 < para.char_runs.size() ? para.char_runs[run + 1].pos : SIZE_MAX;
    const long long shape = para.char_runs[run].char_shape_id;
    auto open_run = [&] {
      out.open("hp:run");
      out.attr("charPrIDRef", shape);
    };
    open_run();
    bool run_used = false;
    RunText text(out);
    for (; index < para.content.size() && pos < run_end; pos += para.content[index].width(), ++index) {
      const Element& e = para.content[index];
      if (e.control) {
        if (text.end() || run_used) {
          out.close();
          open_run();
        }
        run_used = true;
        const Control& c = *e.control;
        if (const auto* t = c.as<Table>()) table(out, doc, section, *t);
        else if (const auto* q = c.as<Equation>()) equation(out, *q);
        else if (const auto* p = c.as<Picture>()) picture(out, *p);
        else if (const auto* n = c.as<Note>()) note(out, doc, section, *n);
        else if (const auto* col = c.as<ColumnDef>()) column_def(out, *col, section);
        else if (const auto* a = c.as<AutoNumber>()) auto_number(out, *a);
        out.close();
        open_run();
        run_used = false;
        continue;
      }
      switch (e.code) {
        case 9: text.element("hp:tab"); break;
        case 10: text.element("hp:lineBreak"); break;
        case 24: text.element("hp:hyphen"); break;
        case 30: text.element("hp:nbSpace"); break;
        case 31: text.element("hp:fwSpace"); break;
        default:
          if (e.code >= 32) text.add(e.code);
      }
    }
    text.end();
    out.close();
    ++run;
  } while (run < para.char_runs.size() && index < para.content.size());
  out.close();
}

void paragraphs(XmlOut& out, const Document& doc, const std::vector<Paragraph>& list, const Section* section,
                bool opens_section) {
  for (std::size_t i = 0; i < list.size(); ++i) paragraph(out, doc, list[i], section, opens_section && i == 0);
}

}  // namespace

std::string section_xml(const Document& doc, const Section& section) {
  XmlOut out;
  out.open("hs:sec");
  declare_namespaces(out);
  paragraphs(out, doc, section.paragraphs, &section, true);
  out.close();
  return out.finish();
}

}  // namespace plimora::hwp::hwpx
