// Contents/sectionN.xml back into a Section: paragraphs with their runs, tables, equations,
// pictures, notes and column definitions. Objects the document model does not keep (drawn
// shapes, text boxes, captions, fields, headers and footers) are left out.
#include "hwp/hwpx_read_parts.h"

#include "hwp/hwpx_dom.h"

namespace plimora::hwp::hwpx {

namespace {

// The position of a name is the number stored in the model, so the order must not change, and the
// length has to match the 12 given to index_of. "DASH" is stored as 2.
const char* const kLineTypes[] = {"NONE",   "SOLID",       "DASH",       "DOT",        "DASH_DOT",       "DASH_DOT_DOT",
                                  "LONG_DASH", "CIRCLE",   "DOUBLE_SLIM", "SLIM_THICK", "THICK_SLIM", "SLIM_THICK_SLIM"};
// Widths are matched as whole strings, unit included: "0.12 mm" becomes 1 and "5.0 mm" becomes 15.
// Callers pass 16 as the length.
const char* const kLineWidths[] = {"0.1 mm", "0.12 mm", "0.15 mm", "0.2 mm", "0.25 mm", "0.3 mm", "0.4 mm", "0.5 mm",
                                   "0.6 mm", "0.7 mm",  "1.0 mm",  "1.5 mm", "2.0 mm",  "3.0 mm", "4.0 mm", "5.0 mm"};
// The index goes into attribute bits, at bit 0 for note shapes and at bit 4 for automatic numbers.
// The section writer holds the same 15 names in the same order, and the two lists have to change
// together.
const char* const kNumberFormats[] = {"DIGIT", "CIRCLED_DIGIT", "ROMAN_CAPITAL", "ROMAN_SMALL", "LATIN_CAPITAL",
                                      "LATIN_SMALL", "CIRCLED_LATIN_CAPITAL", "CIRCLED_LATIN_SMALL",
                                      "HANGUL_SYLLABLE", "CIRCLED_HANGUL_SYLLABLE", "HANGUL_JAMO",
                                      "CIRCLED_HANGUL_JAMO", "HANGUL_PHONETIC", "IDEOGRAPH", "CIRCLED_IDEOGRAPH"};

// Exactly "1" counts as set; other spellings such as "true" read as false.
bool flag(const xmlNode* n, const char* name) { return attr(n, name) == "1"; }
// Keeps the first UTF-16 unit. An empty string gives 0, which the section writer turns back into
// an empty attribute.
char16_t one_char(const std::string& utf8) {
  const std::u16string s = utf16(utf8);
  return s.empty() ? 0 : s.front();
}
// Moves an index into its attribute field. A negative index becomes 0 first, since shifting it as
// unsigned would set the higher bits too. For example, bits(2, 21) gives 0x400000.
uint32_t bits(int value, int from) { return static_cast<uint32_t>(value < 0 ? 0 : value) << from; }

// The placement attributes of a table, equation or picture, as the common object header keeps them.
ObjectCommon object_common(const xmlNode* n) {
  // In the tables below the position of a name is its bit value, in step with the tables and
  // offsets the section writer uses to take the fields apart.
  static const char* const kWrap[] = {"SQUARE", "TOP_AND_BOTTOM", "BEHIND_TEXT", "IN_FRONT_OF_TEXT"};
  static const char* const kFlow[] = {"BOTH_SIDES", "LEFT_ONLY", "RIGHT_ONLY", "LARGEST_ONLY"};
  static const char* const kNumbering[] = {"NONE", "PICTURE", "TABLE", "EQUATION"};
  static const char* const kVertRel[] = {"PAPER", "PAGE", "PARA"};
  static const char* const kHorzRel[] = {"PAPER", "PAGE", "COLUMN", "PARA"};
  static const char* const kVAlign[] = {"TOP", "CENTER", "BOTTOM", "INSIDE", "OUTSIDE"};
  static const char* const kHAlign[] = {"LEFT", "CENTER", "RIGHT", "INSIDE", "OUTSIDE"};
  static const char* const kWidthRel[] = {"PAPER", "PAGE", "COLUMN", "PARA", "ABSOLUTE"};
  static const char* const kHeightRel[] = {"PAPER", "PAGE", "ABSOLUTE"};
  ObjectCommon c;
  c.instance_id = static_cast<uint32_t>(num(n, "id"));
  c.z_order = static_cast<int32_t>(num(n, "zOrder"));
  // Wrap starts at bit 21, flow at bit 24 and numbering at bit 26. "BEHIND_TEXT" has index 2 and
  // so sets bit 22.
  uint32_t a = bits(index_of(kWrap, 4, attr(n, "textWrap")), 21) | bits(index_of(kFlow, 4, attr(n, "textFlow")), 24) |
               bits(index_of(kNumbering, 4, attr(n, "numberingType")), 26);
  if (const xmlNode* sz = child(n, "sz")) {
    c.width = static_cast<uint32_t>(num(sz, "width"));
    c.height = static_cast<uint32_t>(num(sz, "height"));
    // The fallbacks 4 and 2 both point at "ABSOLUTE", so a size with an unknown reference is taken
    // as a plain length and not as a share of the paper. Width reference needs three bits (15 to
    // 17), height reference two (18 and 19).
    a |= bits(index_of(kWidthRel, 5, attr(sz, "widthRelTo"), 4), 15) |
         bits(index_of(kHeightRel, 3, attr(sz, "heightRelTo"), 2), 18) | (flag(sz, "protect") ? 1u << 20 : 0u);
  }
  if (const xmlNode* pos = child(n, "pos")) {
    // This flag has a field of its own and is not merged into the bits gathered here.
    c.treat_as_char = flag(pos, "treatAsChar");
    // Fields from the low end: line spacing 2, vertical reference 3, vertical alignment 5,
    // horizontal reference 8, horizontal alignment 10, flow 13, overlap 14. With "PARA" and
    // "COLUMN" as references, "TOP" and "LEFT" as alignments and no flags, this adds 0x10 | 0x200
    // = 0x210.
    a |= (flag(pos, "affectLSpacing") ? 1u << 2 : 0u) | bits(index_of(kVertRel, 3, attr(pos, "vertRelTo")), 3) |
         bits(index_of(kVAlign, 5, attr(pos, "vertAlign")), 5) | bits(index_of(kHorzRel, 4, attr(pos, "horzRelTo")), 8) |
         bits(index_of(kHAlign, 5, attr(pos, "horzAlign")), 10) | (flag(pos, "flowWithText") ? 1u << 13 : 0u) |
         (flag(pos, "allowOverlap") ? 1u << 14 : 0u);
    c.vertical_offset = static_cast<int32_t>(num(pos, "vertOffset"));
    c.horizontal_offset = static_cast<int32_t>(num(pos, "horzOffset"));
  }
  // Stored last, once the size and position elements have added their bits; without those elements
  // their fields stay 0.
  c.other_attr = a;
  // The order is left, right, top, bottom, as in the other margin arrays here. The writer indexes
  // them in that order.
  if (const xmlNode* m = child(n, "outMargin"))
    c.outer_margins = {static_cast<int16_t>(num(m, "left")), static_cast<int16_t>(num(m, "right")),
                       static_cast<int16_t>(num(m, "top")), static_cast<int16_t>(num(m, "bottom"))};
  if (const xmlNode* comment = child(n, "shapeComment")) c.description = utf16(text(comment));
  return c;
}

// Walks one section's tree and builds the model by recursion: a paragraph reads its tables and
// notes, these read their inner paragraphs through list(), which calls paragraph() again. The
// section being filled is reached through section_, because its definition and first columns sit
// inside the first paragraph's runs.
class SectionReader {
 public:
  // The map is held by reference, so it must outlive the reader.
  explicit SectionReader(const std::map<std::string, uint16_t>& bin_ids) : bin_ids_(bin_ids) {}

  Section read(const xmlNode* root) {
    Section section;
    // Lets paragraph() store the section and column definitions it meets. The pointer refers to
    // the local above and is meant for use during this call.
    section_ = &section;
    // Removes whatever paragraphs a new Section starts with, so that the result holds just those
    // parsed.
    section.paragraphs.clear();
    bool first = true;
    for (const xmlNode* p : elements(root)) {
      if (!is(p, "p")) continue;
      // Only the first "p" element is read as the opening one; other elements before it do not use
      // up the flag.
      section.paragraphs.push_back(paragraph(p, first));
      first = false;
    }
    // A section keeps at least one paragraph, even when the part has none.
    if (section.paragraphs.empty()) section.paragraphs.emplace_back();
    return section;
  }

 private:
  // Reads the paragraphs of a cell or note. They never open a section, so a section definition
  // inside them is ignored. The result is never empty, and note() relies on that when it takes the
  // front paragraph.
  std::vector<Paragraph> list(const xmlNode* sub) {
    std::vector<Paragraph> out;
    for (const xmlNode* p : elements(sub))
      if (is(p, "p")) out.push_back(paragraph(p, false));
    if (out.empty()) out.emplace_back();
    return out;
  }

  Paragraph paragraph(const xmlNode* n, bool opens_section) {
    Paragraph p;
    p.para_shape_id = static_cast<uint16_t>(num(n, "paraPrIDRef"));
    p.style_id = static_cast<uint8_t>(num(n, "styleIDRef"));
    p.breaks = static_cast<uint8_t>((flag(n, "pageBreak") ? kBreakPage : 0) | (flag(n, "columnBreak") ? kBreakColumn : 0));
    p.char_runs.clear();
    // Outside the opening paragraph both count as already seen: a section definition is then
    // skipped and a column definition becomes a control in the text.
    bool have_def = !opens_section, have_columns = !opens_section;
    // Position in the paragraph's text, counted in element widths and not in elements. Run starts
    // are recorded in this unit.
    std::size_t pos = 0;
    auto add_char = [&](char16_t c) {
      Element e;
      e.code = c;
      pos += e.width();
      p.content.push_back(e);
    };
    auto add_control = [&](std::shared_ptr<Control> c) {
      Element e;
      // The code has to be read before the pointer is moved away on the next line.
      e.code = c->code();
      e.control = std::move(c);
      p.content.push_back(std::move(e));
      // A control takes eight positions in the text. The writer advances by the element's width
      // when it looks for run ends, so both counts have to agree.
      pos += 8;
    };
    for (const xmlNode* run : elements(n)) {
      if (!is(run, "run")) continue;
      // A run begins where the content read so far ends. If the first run holds just a table, the
      // second starts at 8. Runs without content share the start of the next one.
      p.char_runs.push_back(CharRun{static_cast<uint32_t>(pos), static_cast<uint32_t>(num(run, "charPrIDRef"))});
      for (const xmlNode* item : elements(run)) {
        if (is(item, "secPr")) {
          // The first definition in the opening paragraph wins; later ones are ignored.
          if (!have_def) section_->def = section_def(item);
          have_def = true;
        } else if (is(item, "ctrl")) {
          for (const xmlNode* c : elements(item)) {
            if (is(c, "colPr")) {
              ColumnDef cols = column_def(c);
              // The first column definition of the opening paragraph sets up the section's columns
              // and leaves nothing in the text. A second one changes the columns from its place
              // onwards, so it is kept as a control there.
              if (!have_columns) section_->columns = cols;
              else add_control(make_control(cols));
              have_columns = true;
            } else if (is(c, "footNote") || is(c, "endNote")) {
              add_control(make_control(note(c)));
            } else if (is(c, "autoNum")) {
              add_control(make_control(auto_number(c)));
            }
          }
        } else if (is(item, "t")) {
          run_text(item, add_char);
        } else if (is(item, "tbl")) {
          add_control(make_control(table(item)));
        } else if (is(item, "equation")) {
          add_control(make_control(equation(item)));
        } else if (is(item, "pic")) {
          add_control(make_control(picture(item)));
        }
      }
    }
    // The writer takes the front run without a check, so a paragraph without runs gets a default
    // one.
    if (p.char_runs.empty()) p.char_runs.push_back(CharRun{});
    p.normalise();
    return p;
  }

  // Goes through the raw child nodes, because text and elements such as tabs are mixed and their
  // order must be kept. Elements not named here are skipped together with their text.
  template <typename Add> static void run_text(const xmlNode* t, Add& add) {
    for (const xmlNode* c = t->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        for (char16_t ch : utf16(reinterpret_cast<const char*>(c->content))) add(ch);
      } else if (is(c, "tab")) {
        add(u'\t');
      } else if (is(c, "lineBreak")) {
        add(u'\n');
      } else if (is(c, "hyphen")) {
        // Codes 24, 30 and 31, like tab and line break, are the ones the writer's switch turns
        // back into these elements.
        add(char16_t{24});
      } else if (is(c, "nbSpace")) {
        add(char16_t{30});
      } else if (is(c, "fwSpace")) {
        add(char16_t{31});
      }
    }
  }

  // Packs a note's settings into one attribute word: number format from bit 0, placement from 8,
  // numbering from 10, superscript at 12, beneath-text at 13. A null node gives the default shape.
  NoteShape note_shape(const xmlNode* n, bool footnote) {
    static const char* const kFootPlace[] = {"EACH_COLUMN", "MERGED_COLUMN", "RIGHT_MOST_COLUMN"};
    static const char* const kEndPlace[] = {"END_OF_DOCUMENT", "END_OF_SECTION"};
    static const char* const kNumbering[] = {"CONTINUOUS", "ON_SECTION", "ON_PAGE"};
    NoteShape s;
    if (!n) return s;
    uint32_t a = 0;
    if (const xmlNode* f = child(n, "autoNumFormat")) {
      a |= static_cast<uint32_t>(index_of(kNumberFormats, 15, attr(f, "type")));
      s.user_char = one_char(attr(f, "userChar"));
      s.prefix = one_char(attr(f, "prefixChar"));
      s.suffix = one_char(attr(f, "suffixChar"));
      if (flag(f, "supscript")) a |= 1u << 12;
    }
    if (const xmlNode* l = child(n, "noteLine")) {
      s.separator_length = static_cast<int32_t>(num(l, "length", -1));
      // An unknown name falls back to index 1, a "SOLID" line, and on the next line to "0.12 mm".
      s.line_type = static_cast<uint8_t>(index_of(kLineTypes, 12, attr(l, "type"), 1));
      s.line_width = static_cast<uint8_t>(index_of(kLineWidths, 16, attr(l, "width"), 1));
      s.line_color = parse_color(attr(l, "color"));
    }
    if (const xmlNode* sp = child(n, "noteSpacing")) {
      s.between_notes = static_cast<uint16_t>(num(sp, "betweenNotes", 283));
      s.margin_below = static_cast<uint16_t>(num(sp, "belowLine", 567));
      s.margin_above = static_cast<uint16_t>(num(sp, "aboveLine", 850));
    }
    if (const xmlNode* nb = child(n, "numbering")) {
      s.start = static_cast<uint16_t>(num(nb, "newNum", 1));
      a |= bits(index_of(kNumbering, 3, attr(nb, "type")), 10);
    }
    if (const xmlNode* pl = child(n, "placement")) {
      // Both kinds of note share these bits but not their meaning: 1 is "MERGED_COLUMN" for a
      // footnote and "END_OF_SECTION" for an endnote, so the caller must pass the right flag.
      a |= footnote ? bits(index_of(kFootPlace, 3, attr(pl, "place")), 8) : bits(index_of(kEndPlace, 2, attr(pl, "place")), 8);
      if (flag(pl, "beneathText")) a |= 1u << 13;
    }
    s.attr = a;
    return s;
  }

  // Child elements are optional: where one is missing, the fields it would set keep the defaults
  // of SectionDef.
  SectionDef section_def(const xmlNode* n) {
    SectionDef d;
    d.column_gap = static_cast<int16_t>(num(n, "spaceColumns", 1134));
    d.default_tab = static_cast<uint32_t>(num(n, "tabStop", 8000));
    d.numbering_id = static_cast<uint16_t>(num(n, "outlineShapeIDRef", 1));
    if (const xmlNode* g = child(n, "grid")) {
      d.vertical_grid = static_cast<int16_t>(num(g, "lineGrid"));
      d.horizontal_grid = static_cast<int16_t>(num(g, "charGrid"));
    }
    if (const xmlNode* s = child(n, "startNum")) {
      d.page_start = static_cast<uint16_t>(num(s, "page"));
      d.picture_start = static_cast<uint16_t>(num(s, "pic"));
      d.table_start = static_cast<uint16_t>(num(s, "tbl"));
      d.equation_start = static_cast<uint16_t>(num(s, "equation"));
    }
    if (const xmlNode* pg = child(n, "pagePr")) {
      PageDef& p = d.page;
      // "WIDELY" is the upright page, as the word processor names it.
      p.landscape = attr(pg, "landscape") == "NARROWLY";
      // The present value serves as the fallback, so a missing attribute leaves the default page
      // size; the margins below work the same way.
      p.width = static_cast<uint32_t>(num(pg, "width", p.width));
      p.height = static_cast<uint32_t>(num(pg, "height", p.height));
      const std::string gutter = attr(pg, "gutterType");
      // Other values, "LEFT_ONLY" among them, give 0.
      p.binding = gutter == "LEFT_RIGHT" ? 1 : gutter == "TOP_BOTTOM" ? 2 : 0;
      if (const xmlNode* m = child(pg, "margin")) {
        p.margin_header = static_cast<uint32_t>(num(m, "header", p.margin_header));
        p.margin_footer = static_cast<uint32_t>(num(m, "footer", p.margin_footer));
        p.margin_gutter = static_cast<uint32_t>(num(m, "gutter", p.margin_gutter));
        p.margin_left = static_cast<uint32_t>(num(m, "left", p.margin_left));
        p.margin_right = static_cast<uint32_t>(num(m, "right", p.margin_right));
        p.margin_top = static_cast<uint32_t>(num(m, "top", p.margin_top));
        p.margin_bottom = static_cast<uint32_t>(num(m, "bottom", p.margin_bottom));
      }
    }
    d.footnote = note_shape(child(n, "footNotePr"), true);
    d.endnote = note_shape(child(n, "endNotePr"), false);
    static const char* const kPages[] = {"BOTH", "EVEN", "ODD"};
    for (const xmlNode* f : elements(n)) {
      if (!is(f, "pageBorderFill")) continue;
      const int i = index_of(kPages, 3, attr(f, "type"), -1);
      // An unknown page type is skipped. Falling back to 0 would overwrite the entry for "BOTH",
      // and -1 is no index into the array.
      if (i < 0) continue;
      PageBorderFill& b = d.page_border_fills[i];
      b.border_fill_id = static_cast<uint16_t>(num(f, "borderFillIDRef", 1));
      // Bit 0 is the paper reference, bit 1 the header, bit 2 the footer: "PAPER" with just the
      // footer inside gives 5.
      b.attr = (attr(f, "textBorder") == "PAPER" ? 1u : 0u) | (flag(f, "headerInside") ? 2u : 0u) |
               (flag(f, "footerInside") ? 4u : 0u);
      if (const xmlNode* o = child(f, "offset"))
        b.offsets = {static_cast<int16_t>(num(o, "left")), static_cast<int16_t>(num(o, "right")),
                     static_cast<int16_t>(num(o, "top")), static_cast<int16_t>(num(o, "bottom"))};
    }
    return d;
  }

  ColumnDef column_def(const xmlNode* n) {
    static const char* const kKinds[] = {"NEWSPAPER", "BALANCED_NEWSPAPER", "PARALLEL"};
    static const char* const kLayouts[] = {"LEFT", "RIGHT", "MIRROR"};
    ColumnDef c;
    c.kind = static_cast<uint8_t>(index_of(kKinds, 3, attr(n, "type")));
    c.direction = static_cast<uint8_t>(index_of(kLayouts, 3, attr(n, "layout")));
    // Limited to 1 to 255 before the cast, because a count of 256 would otherwise wrap to 0 in
    // eight bits.
    c.count = static_cast<uint8_t>(std::max<long long>(1, std::min<long long>(255, num(n, "colCount", 1))));
    // Columns are equal unless the attribute is exactly "0"; a single column is always equal.
    c.same_width = attr(n, "sameSz") != "0" || c.count <= 1;
    c.gap = static_cast<int16_t>(num(n, "sameGap"));
    if (const xmlNode* line = child(n, "colLine")) {
      c.line_type = static_cast<uint8_t>(index_of(kLineTypes, 12, attr(line, "type"), 1));
      c.line_width = static_cast<uint8_t>(index_of(kLineWidths, 16, attr(line, "width"), 0));
      c.line_color = parse_color(attr(line, "color"));
    }
    if (!c.same_width) {
      // The package keeps HWP units; the model keeps widths relative to 32768.
      std::vector<long long> widths, gaps;
      long long total = 0;
      for (const xmlNode* s : elements(n)) {
        if (!is(s, "colSz")) continue;
        widths.push_back(num(s, "width"));
        gaps.push_back(num(s, "gap"));
        // Gaps count towards the total, since widths and gaps together fill the text area.
        total += widths.back() + gaps.back();
      }
      if (total > 0)
        for (std::size_t i = 0; i < widths.size(); ++i) {
          // Widths 20000 and 18000 with gaps 2000 and 0 total 40000 and become 16384 and 14745
          // with gaps 1638 and 0. The division rounds down, so the sum can fall just short of
          // 32768.
          c.widths.push_back(static_cast<uint16_t>(widths[i] * 32768 / total));
          c.gaps.push_back(static_cast<uint16_t>(gaps[i] * 32768 / total));
        }
      // Without usable widths, because no sizes were given or they add up to nothing, the columns
      // are treated as equal.
      if (c.widths.empty()) c.same_width = true;
    }
    return c;
  }

  Note note(const xmlNode* n) {
    Note note;
    note.kind = is(n, "footNote") ? NoteKind::Footnote : NoteKind::Endnote;
    note.instance_id = static_cast<uint32_t>(num(n, "instId"));
    note.paragraphs = list(child(n, "subList"));
    note.number = static_cast<uint32_t>(num(n, "number", 0));
    // The word processor leaves the number to the note's own AutoNumber.
    if (!has_attr(n, "number")) {
      // The first AutoNumber in the note's first paragraph decides; if there is none, the note is
      // number 1.
      note.number = 1;
      for (const auto& e : note.paragraphs.front().content)
        if (const auto* a = e.control ? e.control->as<AutoNumber>() : nullptr) {
          note.number = a->number;
          break;
        }
    }
    return note;
  }

  static AutoNumber auto_number(const xmlNode* n) {
    static const char* const kKinds[] = {"PAGE", "FOOTNOTE", "ENDNOTE", "PICTURE", "TABLE", "EQUATION"};
    AutoNumber a;
    // The index is cast straight to the enum, so the names must follow the order of
    // AutoNumberKind.
    a.kind = static_cast<AutoNumberKind>(index_of(kKinds, 6, attr(n, "numType")));
    a.number = static_cast<uint16_t>(num(n, "num", 1));
    // Clears the default suffix, so that a number without a format element gets none.
    a.suffix = 0;
    if (const xmlNode* f = child(n, "autoNumFormat")) {
      // The format starts at bit 4 here, not at bit 0 as in a note shape; superscript is bit 12 in
      // both.
      a.other_attr = bits(index_of(kNumberFormats, 15, attr(f, "type")), 4) | (flag(f, "supscript") ? 1u << 12 : 0u);
      a.user_char = one_char(attr(f, "userChar"));
      a.prefix = one_char(attr(f, "prefixChar"));
      a.suffix = one_char(attr(f, "suffixChar"));
    }
    return a;
  }

  Table table(const xmlNode* n) {
    static const char* const kVert[] = {"TOP", "CENTER", "BOTTOM"};
    Table t;
    t.common = object_common(n);
    const std::string split = attr(n, "pageBreak");
    // Replaces the low three bits and keeps the others. "NONE" is 0, "TABLE" is 1, and anything
    // else, a missing value included, is 2. "TABLE" with a repeated header gives 1 | 4 = 5.
    t.attr = (t.attr & ~7u) | (split == "NONE" ? 0u : split == "TABLE" ? 1u : 2u) | (flag(n, "repeatHeader") ? 4u : 0u);
    t.rows = static_cast<uint16_t>(num(n, "rowCnt", 1));
    t.cols = static_cast<uint16_t>(num(n, "colCnt", 1));
    t.cell_spacing = static_cast<int16_t>(num(n, "cellSpacing"));
    t.border_fill_id = static_cast<uint16_t>(num(n, "borderFillIDRef", 1));
    if (const xmlNode* m = child(n, "inMargin"))
      t.padding = {static_cast<uint16_t>(num(m, "left")), static_cast<uint16_t>(num(m, "right")),
                   static_cast<uint16_t>(num(m, "top")), static_cast<uint16_t>(num(m, "bottom"))};
    t.cells.clear();
    for (const xmlNode* tr : elements(n)) {
      if (!is(tr, "tr")) continue;
      for (const xmlNode* tc : elements(tr)) {
        if (!is(tc, "tc")) continue;
        TableCell cell;
        cell.border_fill_id = static_cast<uint16_t>(num(tc, "borderFillIDRef", 1));
        // A cell's place comes from its own address and not from the row element around it, so
        // cells are stored in one flat list.
        if (const xmlNode* a = child(tc, "cellAddr")) {
          cell.col = static_cast<uint16_t>(num(a, "colAddr"));
          cell.row = static_cast<uint16_t>(num(a, "rowAddr"));
        }
        if (const xmlNode* s = child(tc, "cellSpan")) {
          cell.col_span = static_cast<uint16_t>(num(s, "colSpan", 1));
          cell.row_span = static_cast<uint16_t>(num(s, "rowSpan", 1));
        }
        if (const xmlNode* s = child(tc, "cellSz")) {
          cell.width = static_cast<uint32_t>(num(s, "width"));
          cell.height = static_cast<uint32_t>(num(s, "height"));
        }
        if (const xmlNode* m = child(tc, "cellMargin"))
          cell.margins = {static_cast<uint16_t>(num(m, "left")), static_cast<uint16_t>(num(m, "right")),
                          static_cast<uint16_t>(num(m, "top")), static_cast<uint16_t>(num(m, "bottom"))};
        const xmlNode* sub = child(tc, "subList");
        cell.list_attr = bits(index_of(kVert, 3, attr(sub, "vertAlign")), 5);
        // Cells hold full paragraphs, so tables inside tables are read by the same recursion.
        cell.paragraphs = list(sub);
        t.cells.push_back(std::move(cell));
      }
    }
    return t;
  }

  static Equation equation(const xmlNode* n) {
    Equation e;
    e.common = object_common(n);
    e.version = utf16(attr(n, "version"));
    e.baseline = static_cast<int16_t>(num(n, "baseLine", 85));
    e.color = parse_color(attr(n, "textColor"));
    e.base_unit = static_cast<uint32_t>(num(n, "baseUnit", 1000));
    e.font_name = utf16(attr(n, "font"));
    e.script = utf16(text(child(n, "script")));
    return e;
  }

  Picture picture(const xmlNode* n) {
    Picture p;
    p.common = object_common(n);
    if (const xmlNode* o = child(n, "orgSz")) {
      p.original_width = static_cast<int32_t>(num(o, "width"));
      p.original_height = static_cast<int32_t>(num(o, "height"));
    }
    if (const xmlNode* img = child(n, "img")) {
      auto it = bin_ids_.find(attr(img, "binaryItemIDRef"));
      // A reference that is not in the map gives id 0, and the picture is still kept with its size
      // and placement.
      p.bin_data_id = it == bin_ids_.end() ? 0 : it->second;
      p.brightness = static_cast<int8_t>(num(img, "bright"));
      p.contrast = static_cast<int8_t>(num(img, "contrast"));
      const std::string effect = attr(img, "effect");
      // Other names, "REAL_PIC" included, give 0, which the writer turns back into "REAL_PIC".
      p.effect = effect == "GRAY_SCALE" ? 1 : effect == "BLACK_WHITE" ? 2 : 0;
    }
    return p;
  }

  const std::map<std::string, uint16_t>& bin_ids_;
  Section* section_ = nullptr;
};

}  // namespace

Section read_section_part(const std::string& xml, const std::string& name,
                          const std::map<std::string, uint16_t>& bin_ids) {
  // Has to live until the read is done, because the reader walks the nodes of this parsed tree.
  const XmlPart part(xml, name);
  return SectionReader(bin_ids).read(part.root());
}

}  // namespace plimora::hwp::hwpx
