// The in-memory HWP 5.0 document: what the writer serialises, what the reader produces and
// what the document model edits. Plain data with a few editing helpers on Paragraph.
//
// Units: lengths are HWP units (1/7200 inch); character heights are 1/100 pt (1000 = 10 pt).
// Ids: fonts, character shapes, paragraph shapes, styles and tab definitions are 0-based
// indexes into their lists; border fills, numberings and bin data are 1-based (0 = none),
// as the file format counts them.
// Positions inside a paragraph are WCHAR offsets as the file counts them: a character is 1,
// an inline or extended control (tab, table, equation, note, ...) is 8.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "hwp/bin_store.h"

namespace plimora::hwp {

constexpr int32_t kUnitsPerInch = 7200;
inline int32_t mm_to_units(double mm) { return static_cast<int32_t>(std::lround(mm * 7200.0 / 25.4)); }
inline double units_to_mm(double units) { return units * 25.4 / 7200.0; }
// Character height (1/100 pt) from points and back.
inline int32_t pt_to_height(double pt) { return static_cast<int32_t>(std::lround(pt * 100.0)); }
inline double height_to_pt(int32_t height) { return height / 100.0; }

// Four-character control ids ("tbl ", "eqed", ...), as MAKE_4CHID builds them.
constexpr uint32_t make_ctrl_id(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(d));
}
constexpr uint32_t kCtrlSection = make_ctrl_id('s', 'e', 'c', 'd');
constexpr uint32_t kCtrlColumn = make_ctrl_id('c', 'o', 'l', 'd');
constexpr uint32_t kCtrlTable = make_ctrl_id('t', 'b', 'l', ' ');
constexpr uint32_t kCtrlShape = make_ctrl_id('g', 's', 'o', ' ');
constexpr uint32_t kCtrlEquation = make_ctrl_id('e', 'q', 'e', 'd');
constexpr uint32_t kCtrlFootnote = make_ctrl_id('f', 'n', ' ', ' ');
constexpr uint32_t kCtrlEndnote = make_ctrl_id('e', 'n', ' ', ' ');
constexpr uint32_t kCtrlAutoNumber = make_ctrl_id('a', 't', 'n', 'o');
// Shape component id of a picture ("$pic").
constexpr uint32_t kShapePicture = make_ctrl_id('$', 'p', 'i', 'c');

// A record kept as it was read (things this library does not model), with its sub-records.
// In body text the writer puts children one level below their parent; `level` is used only
// for the flat DocInfo lists (Document::bullets, other_doc_info), where it is absolute.
struct RawRecord {
  uint16_t tag = 0;
  uint16_t level = 0;
  std::vector<uint8_t> data;
  std::vector<RawRecord> children;
};

// ---------------------------------------------------------------- document information

enum LangGroup : int { kHangul = 0, kLatin, kHanja, kJapanese, kOther, kSymbol, kUser, kLangCount };

struct FileHeaderInfo {
  uint32_t version = 0x05010001;  // 5.1.0.1 (major.minor.build.revision, high byte first)
  bool compressed = true;
};

struct DocProperties {
  uint16_t page_start = 1;
  uint16_t footnote_start = 1;
  uint16_t endnote_start = 1;
  uint16_t picture_start = 1;
  uint16_t table_start = 1;
  uint16_t equation_start = 1;
  // Caret when the file was saved.
  uint32_t caret_list = 0;
  uint32_t caret_para = 0;
  uint32_t caret_pos = 0;
};

struct FaceName {
  std::u16string name;
  // Property byte: 0x80 alternate font, 0x40 type info, 0x20 default font follow.
  uint8_t attr = 0;
  uint8_t alternate_type = 0;
  std::u16string alternate_name;
  std::array<uint8_t, 10> type_info{};
  std::u16string default_name;
};

struct BorderLine {
  uint8_t type = 0;   // 0 none, 1 solid, 2 long dash, 3 dash, ...
  uint8_t width = 0;  // 0 = 0.1 mm, 1 = 0.12 mm, ... (table of the format)
  uint32_t color = 0; // 0x00BBGGRR
};

struct BorderFill {
  uint16_t attr = 0;
  // Left, right, top, bottom.
  std::array<BorderLine, 4> sides{};
  BorderLine diagonal{};
  // Fill: 0 none, 1 solid colour (face_color, hatch_color, hatch_style).
  uint32_t fill_type = 0;
  uint32_t face_color = 0xFFFFFFFF;
  uint32_t hatch_color = 0;
  int32_t hatch_style = -1;
  // Bytes of fill types this library does not model (gradient, image), kept verbatim.
  std::vector<uint8_t> other_fill;
};
enum BorderSide : int { kSideLeft = 0, kSideRight = 1, kSideTop = 2, kSideBottom = 3 };

struct CharShape {
  std::array<uint16_t, kLangCount> font_ids{};
  std::array<uint8_t, kLangCount> ratio{100, 100, 100, 100, 100, 100, 100};
  std::array<int8_t, kLangCount> spacing{};
  std::array<uint8_t, kLangCount> relative_size{100, 100, 100, 100, 100, 100, 100};
  std::array<int8_t, kLangCount> offset{};
  int32_t height = 1000;
  bool italic = false;  // attribute bit 0
  bool bold = false;    // attribute bit 1
  uint32_t other_attr = 0;  // the remaining attribute bits (underline, outline, ...)
  int8_t shadow_gap_x = 10;
  int8_t shadow_gap_y = 10;
  uint32_t text_color = 0;
  uint32_t underline_color = 0;
  uint32_t shade_color = 0xFFFFFFFF;
  uint32_t shadow_color = 0x00B2B2B2;
  uint16_t border_fill_id = 0;
  uint32_t strike_color = 0;
  bool operator==(const CharShape& o) const;
  bool operator!=(const CharShape& o) const { return !(*this == o); }
};

struct TabStop {
  int32_t position = 0;
  uint8_t kind = 0;  // 0 left, 1 right, 2 centre, 3 decimal
  uint8_t fill = 0;
};
struct TabDef {
  uint32_t attr = 0;  // bit 0 auto tab at left indent, bit 1 at right
  std::vector<TabStop> stops;
};

struct NumberingLevel {
  uint32_t attr = 0x0C;  // paragraph head info: alignment, width/distance kinds, number shape
  uint16_t width_adjust = 0;
  uint16_t text_distance = 50;
  uint32_t char_shape_id = 0xFFFFFFFF;  // none: the paragraph's own
  std::u16string format;                // "^1." ...
  uint32_t start = 1;
};
struct Numbering {
  std::array<NumberingLevel, 7> levels{};
  uint16_t start = 1;
  // Bytes after the per-level start numbers (formats of levels 8-10), kept verbatim.
  std::vector<uint8_t> extended;
};

enum class Align : uint8_t { Justify = 0, Left = 1, Right = 2, Center = 3, Distribute = 4, Divide = 5 };
enum class HeadType : uint8_t { None = 0, Outline = 1, Number = 2, Bullet = 3 };

struct ParaShape {
  Align align = Align::Justify;
  HeadType head = HeadType::None;
  uint8_t level = 0;  // outline / numbering level 0..6 (level 1 is 0)
  // Attribute 1 bits other than alignment (2-4), head type (23-24) and level (25-27).
  uint32_t other_attr1 = 0;
  int32_t margin_left = 0;
  int32_t margin_right = 0;
  int32_t indent = 0;
  int32_t spacing_before = 0;
  int32_t spacing_after = 0;
  int32_t line_spacing = 160;
  uint8_t line_spacing_type = 0;  // 0 percent, 1 fixed, 2 margin only, 3 at least
  uint16_t tab_def_id = 0;
  uint16_t numbering_id = 0;  // 1-based numbering (or bullet for HeadType::Bullet); 0 none
  uint16_t border_fill_id = 0;
  std::array<int16_t, 4> border_spacing{};
  uint32_t attr2 = 0;
  uint32_t attr3 = 0;
  bool operator==(const ParaShape& o) const;
  bool operator!=(const ParaShape& o) const { return !(*this == o); }
};

struct Style {
  std::u16string name;
  std::u16string english_name;
  uint8_t kind = 0;  // 0 paragraph, 1 character
  uint8_t next_style_id = 0;
  int16_t lang_id = 1042;
  uint16_t para_shape_id = 0;
  uint16_t char_shape_id = 0;
};

enum class BinDataKind : uint8_t { Link = 0, Embedding = 1, Storage = 2 };
struct BinData {
  BinDataKind kind = BinDataKind::Embedding;
  uint8_t compress = 0;  // 0 as the document, 1 always, 2 never
  std::u16string extension;  // "png", "jpg", "bmp", "gif"
  std::vector<uint8_t> bytes;
  // Or the bytes are kept in a store (bytes then empty); content() gives them either way.
  std::shared_ptr<const BinStore> store;
  BinStore::Span stored;
  std::vector<uint8_t> content() const { return store ? store->read(stored) : bytes; }
  std::size_t content_size() const { return store ? static_cast<std::size_t>(stored.size) : bytes.size(); }
  // Link kind only.
  std::u16string absolute_path;
  std::u16string relative_path;
};

struct DocSummary {
  std::u16string title;
  std::u16string subject;
  std::u16string author;
  std::u16string keywords;
  std::u16string comments;
  std::u16string last_author;
};

// ---------------------------------------------------------------- sections

// The paper as the file stores it: width and height stay the paper's narrow and wide sides
// in landscape too; `landscape` turns the page.
struct PageDef {
  uint32_t width = 59528;   // 210 mm
  uint32_t height = 84188;  // 297 mm
  uint32_t margin_left = 8504;
  uint32_t margin_right = 8504;
  uint32_t margin_top = 5668;
  uint32_t margin_bottom = 4252;
  uint32_t margin_header = 4252;
  uint32_t margin_footer = 4252;
  uint32_t margin_gutter = 0;
  bool landscape = false;  // attribute bit 0 (1 = wide)
  uint8_t binding = 0;     // bits 1-2
};

struct NoteShape {
  uint32_t attr = 0;  // number shape (bits 0-7), placement (8-9), numbering (10-11), ...
  char16_t user_char = 0;
  char16_t prefix = 0;
  char16_t suffix = u')';
  uint16_t start = 1;
  int32_t separator_length = -1;  // -1: 5 cm default as the word processor writes it
  uint16_t margin_above = 850;
  uint16_t margin_below = 567;
  uint16_t between_notes = 283;
  uint8_t line_type = 1;
  uint8_t line_width = 1;
  uint32_t line_color = 0;
};

struct PageBorderFill {
  uint32_t attr = 1;
  std::array<int16_t, 4> offsets{1417, 1417, 1417, 1417};  // left, right, top, bottom
  uint16_t border_fill_id = 1;
};

struct SectionDef {
  uint32_t attr = 0;
  int16_t column_gap = 1134;  // gap between columns of multi-column layouts in the section
  int16_t vertical_grid = 0;
  int16_t horizontal_grid = 0;
  uint32_t default_tab = 8000;
  uint16_t numbering_id = 1;  // outline numbering (1-based) used by the section
  uint16_t page_start = 0;
  uint16_t picture_start = 0;
  uint16_t table_start = 0;
  uint16_t equation_start = 0;
  int16_t lang_id = 0;
  PageDef page;
  NoteShape footnote;
  NoteShape endnote;
  // Both pages, even pages, odd pages.
  std::array<PageBorderFill, 3> page_border_fills{};
};

struct ColumnDef {
  uint8_t kind = 0;       // 0 normal, 1 distributed, 2 parallel
  uint8_t count = 1;      // 1..255
  uint8_t direction = 0;  // 0 left to right, 1 right to left, 2 both
  bool same_width = true;
  int16_t gap = 0;  // between columns, when same_width
  // When !same_width: width of each column and the gap after it, relative (all sum to 32768).
  std::vector<uint16_t> widths;
  std::vector<uint16_t> gaps;
  uint8_t line_type = 0;        // separator line
  uint8_t line_width = 0;
  uint32_t line_color = 0;
};

// ---------------------------------------------------------------- body

struct Control;

// Extended controls (codes 1-3, 11-12, 14-18, 21-23) and inline controls (codes 4-9, 19-20)
// take 8 WCHARs in the file.
inline bool is_extended_code(char16_t c) {
  return (c >= 1 && c <= 3) || c == 11 || c == 12 || (c >= 14 && c <= 18) || (c >= 21 && c <= 23);
}
inline bool is_inline_code(char16_t c) { return (c >= 4 && c <= 9) || c == 19 || c == 20; }

// One WCHAR of text, or a control that takes 8 WCHARs. Inline controls (tab, code 9)
// have no Control object; their 12 data bytes are kept in `inline_data`. Copies of an
// element share its control.
struct Element {
  char16_t code = 0;
  std::shared_ptr<Control> control;     // extended controls (codes 1-3, 11-12, 14-18, 21-23)
  std::array<uint8_t, 12> inline_data{};  // inline controls (codes 4-9, 19-20)
  // WCHARs the element takes in the file.
  std::size_t width() const { return control || is_extended_code(code) || is_inline_code(code) ? 8 : 1; }
};

struct CharRun {
  uint32_t pos = 0;  // first WCHAR the shape applies to
  uint32_t char_shape_id = 0;
};

// Break flags of a paragraph header.
enum BreakFlags : uint8_t { kBreakSection = 0x01, kBreakMultiColumn = 0x02, kBreakPage = 0x04, kBreakColumn = 0x08 };

struct Paragraph {
  // Text and controls, without the paragraph end mark.
  std::vector<Element> content;
  // Character shape runs, sorted by pos, the first at 0. Never empty after normalise().
  std::vector<CharRun> char_runs{CharRun{}};
  uint16_t para_shape_id = 0;
  uint8_t style_id = 0;
  uint8_t breaks = 0;
  uint32_t instance_id = 0;

  // WCHARs in the paragraph, without the end mark.
  std::size_t length() const;
  // Index into `content` of the element starting at WCHAR `pos` (content.size() at the end);
  // a position inside a control rounds up to the next element.
  std::size_t index_at(std::size_t pos) const;
  // WCHAR position where element `index` starts.
  std::size_t position_of(std::size_t index) const;
  // Plain text: characters as they stand, line breaks as U+000A, tabs as U+0009; other
  // controls are left out.
  std::u16string text() const;
  // Character shape at WCHAR `pos`.
  uint32_t char_shape_at(std::size_t pos) const;

  // Editing. Each keeps the character shape runs consistent: inserted content takes the
  // shape `char_shape_id` (or, when negative, the shape at the insertion point).
  void insert_text(std::size_t pos, const std::u16string& text, long char_shape_id = -1);
  void insert_control(std::size_t pos, std::shared_ptr<Control> control, long char_shape_id = -1);
  // Removes the WCHARs [from, to); controls inside are dropped.
  void erase(std::size_t from, std::size_t to);
  // Applies `char_shape_id` to [from, to).
  void set_char_shape(std::size_t from, std::size_t to, uint32_t char_shape_id);
  // Cuts the paragraph at `pos`; returns the tail with the same paragraph shape and style
  // (breaks stay on the head).
  Paragraph split(std::size_t pos);
  // Appends `other`'s content and runs after this paragraph's content.
  void join(Paragraph&& other);
  // Sorts and merges runs, drops runs past the end, ensures a run at 0.
  void normalise();
};

// Where an object stands when it does not flow as a character (attribute bits 3-4, 8-9 and
// 21-23): what its offsets count from, and how the text goes around it.
enum class VertRelTo : uint8_t { Paper = 0, Page = 1, Para = 2 };
enum class HorzRelTo : uint8_t { Paper = 0, Page = 1, Column = 2, Para = 3 };
enum class TextWrap : uint8_t { Square = 0, TopAndBottom = 1, BehindText = 2, InFrontOfText = 3 };

// Common object properties of tables, equations and pictures.
struct ObjectCommon {
  bool treat_as_char = true;  // attribute bit 0
  uint32_t other_attr = 0;    // the remaining attribute bits (placement, wrapping, ...)
  int32_t vertical_offset = 0;
  int32_t horizontal_offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t z_order = 0;
  std::array<int16_t, 4> outer_margins{};  // left, right, top, bottom
  uint32_t instance_id = 0;
  int32_t prevent_page_break = 0;
  std::u16string description;

  VertRelTo vert_rel_to() const { return static_cast<VertRelTo>((other_attr >> 3) & 3u); }
  HorzRelTo horz_rel_to() const { return static_cast<HorzRelTo>((other_attr >> 8) & 3u); }
  TextWrap text_wrap() const { return static_cast<TextWrap>((other_attr >> 21) & 7u); }
  void set_placement(VertRelTo v, HorzRelTo h, TextWrap wrap) {
    other_attr = (other_attr & ~((3u << 3) | (3u << 8) | (7u << 21))) | (static_cast<uint32_t>(v) << 3) |
                 (static_cast<uint32_t>(h) << 8) | (static_cast<uint32_t>(wrap) << 21);
  }
  // As the word processor switches an object: as a character it stands in the line (its
  // horizontal place counted from the paragraph); floating, it keeps its wrapping and stands
  // at the top of its paragraph, counted from the column's left edge, at offset 0.
  void set_treat_as_char(bool as_char) {
    treat_as_char = as_char;
    set_placement(VertRelTo::Para, as_char ? HorzRelTo::Para : HorzRelTo::Column, text_wrap());
    vertical_offset = 0;
    horizontal_offset = 0;
  }
  // Height the object takes from the text of its paragraph when it floats above it: the
  // text starts below an object that wraps top and bottom and stands in the paragraph.
  int32_t height_above_text() const {
    if (treat_as_char || text_wrap() != TextWrap::TopAndBottom || vert_rel_to() != VertRelTo::Para) return 0;
    return std::max<int32_t>(0, vertical_offset + static_cast<int32_t>(height) + outer_margins[2] + outer_margins[3]);
  }
};
// Object properties the word processor gives new tables, equations and pictures.
inline ObjectCommon table_common() {
  ObjectCommon c;
  c.treat_as_char = false;
  c.other_attr = 0x082A2210;
  c.outer_margins = {283, 283, 283, 283};
  return c;
}
inline ObjectCommon equation_common() {
  ObjectCommon c;
  c.other_attr = 0x0C2A2310;
  c.outer_margins = {56, 56, 0, 0};
  return c;
}
inline ObjectCommon picture_common() {
  ObjectCommon c;
  c.other_attr = 0x042A6310;
  return c;
}

struct TableCell {
  uint16_t col = 0;
  uint16_t row = 0;
  uint16_t col_span = 1;
  uint16_t row_span = 1;
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<uint16_t, 4> margins{141, 141, 141, 141};  // left, right, top, bottom
  uint16_t border_fill_id = 1;
  uint32_t list_attr = 0;  // text direction, line wrap, vertical alignment (bits 5-6)
  std::vector<Paragraph> paragraphs{Paragraph{}};
};

struct Table {
  ObjectCommon common = table_common();
  uint32_t attr = 0x04000006;  // page split: cell, repeat heading row
  uint16_t rows = 1;
  uint16_t cols = 1;
  int16_t cell_spacing = 0;
  std::array<uint16_t, 4> padding{510, 510, 141, 141};  // left, right, top, bottom
  uint16_t border_fill_id = 1;
  // Cells in row-major order of their top-left corner; a merged cell covers others.
  std::vector<TableCell> cells;
  // Caption paragraphs, when the table has one.
  std::vector<RawRecord> caption;

  // The cell whose area covers (row, col), or nullptr.
  TableCell* cell_at(int row, int col);
  const TableCell* cell_at(int row, int col) const;
};

struct Equation {
  ObjectCommon common = equation_common();
  uint32_t attr = 0;
  std::u16string script;
  uint32_t base_unit = 1000;  // letter size in 1/100 pt
  uint32_t color = 0;
  int16_t baseline = 85;
  std::u16string version = u"Equation Version 60";
  std::u16string font_name = u"HYhwpEQ";
};

struct Picture {
  ObjectCommon common = picture_common();  // common.width/height: size on the page
  uint16_t bin_data_id = 0;  // 1-based
  // Size of the image itself, HWP units (crop rectangle is 0,0 to these).
  int32_t original_width = 0;
  int32_t original_height = 0;
  int8_t brightness = 0;
  int8_t contrast = 0;
  uint8_t effect = 0;
  uint32_t border_color = 0;
  int32_t border_width = 0;
  uint32_t border_attr = 0;
};

enum class NoteKind : uint8_t { Footnote, Endnote };
struct Note {
  NoteKind kind = NoteKind::Endnote;
  uint32_t number = 1;
  char16_t prefix = 0;
  char16_t suffix = 0;
  uint16_t number_shape = 0;
  uint32_t instance_id = 0;
  // The word processor starts a note's first paragraph with its AutoNumber and a space;
  // make_note() builds that.
  std::vector<Paragraph> paragraphs{Paragraph{}};
};

// The number shown by a note, a picture caption, ... ("atno", code 18).
enum class AutoNumberKind : uint8_t { Page = 0, Footnote = 1, Endnote = 2, Picture = 3, Table = 4, Equation = 5 };
struct AutoNumber {
  AutoNumberKind kind = AutoNumberKind::Endnote;
  uint32_t other_attr = 0;  // attribute bits above the kind (number shape, superscript)
  uint16_t number = 1;
  char16_t user_char = 0;
  char16_t prefix = 0;
  char16_t suffix = u')';
};

// A control this library does not model, kept with its record subtree.
struct OtherControl {
  RawRecord header;  // the CTRL_HEADER record (data starts with the control id)
};

struct Control {
  std::variant<Table, Equation, Picture, Note, ColumnDef, AutoNumber, OtherControl> value;
  // Control id as written in CTRL_HEADER ("tbl ", "gso ", "eqed", "en  ", "fn  ", "cold", ...).
  uint32_t ctrl_id() const;
  // Control code in the text stream (11 objects, 17 notes, 2 column definition, ...).
  char16_t code() const;

  template <typename T> T* as() { return std::get_if<T>(&value); }
  template <typename T> const T* as() const { return std::get_if<T>(&value); }
};
template <typename T> std::shared_ptr<Control> make_control(T value) {
  auto c = std::make_shared<Control>();
  c->value = std::move(value);
  return c;
}

// A note whose single paragraph holds its AutoNumber and a space, as the word processor
// makes one; text typed into the note goes after position 9.
std::shared_ptr<Control> make_note(NoteKind kind, uint32_t number, uint32_t char_shape_id = 0,
                                   uint16_t para_shape_id = 0, uint8_t style_id = 0);

struct Section {
  // Written as the "secd" and "cold" controls at the start of the first paragraph;
  // column definitions later in the section are ColumnDef controls in the paragraphs.
  SectionDef def;
  ColumnDef columns;
  std::vector<Paragraph> paragraphs{Paragraph{}};
};

struct Document {
  FileHeaderInfo header;
  DocProperties properties;
  std::array<std::vector<FaceName>, kLangCount> fonts;
  std::vector<BorderFill> border_fills;  // id = index + 1
  std::vector<CharShape> char_shapes;
  std::vector<TabDef> tab_defs;
  std::vector<Numbering> numberings;  // id = index + 1
  std::vector<RawRecord> bullets;     // kept verbatim; id = index + 1
  std::vector<ParaShape> para_shapes;
  std::vector<Style> styles;
  std::vector<BinData> bin_data;  // id = index + 1
  // DocInfo records after the styles (memo shapes, compatibility, ...) kept verbatim.
  std::vector<RawRecord> other_doc_info;
  std::vector<Section> sections{Section{}};
  DocSummary summary;
  // Preview text; the writer derives it from the body when empty.
  std::u16string preview_text;

  // Id of an equal character / paragraph shape, added when missing.
  uint32_t char_shape_id(const CharShape& shape);
  uint16_t para_shape_id(const ParaShape& shape);
  // Adds a picture; returns its 1-based bin data id.
  uint16_t add_bin_data(BinData data);
  // 1-based border fill id of an equal fill, added when missing.
  uint16_t border_fill_id(const BorderFill& fill);
  // The style the word processor's Ctrl+n applies: the n-th style of the list (n from 1).
  // -1 when the document has fewer styles.
  int style_on_shortcut(int n) const { return n >= 1 && n <= static_cast<int>(styles.size()) ? n - 1 : -1; }
};

bool operator==(const BorderFill& a, const BorderFill& b);

}  // namespace plimora::hwp
