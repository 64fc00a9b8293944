#include "hwp/document.h"

#include <algorithm>
#include <tuple>

namespace plimora::hwp {

namespace {
auto char_shape_key(const CharShape& s) {
  return std::tie(s.font_ids, s.ratio, s.spacing, s.relative_size, s.offset, s.height, s.italic, s.bold,
                  s.other_attr, s.shadow_gap_x, s.shadow_gap_y, s.text_color, s.underline_color, s.shade_color,
                  s.shadow_color, s.border_fill_id, s.strike_color);
}
auto para_shape_key(const ParaShape& s) {
  return std::tie(s.align, s.head, s.level, s.other_attr1, s.margin_left, s.margin_right, s.indent,
                  s.spacing_before, s.spacing_after, s.line_spacing, s.line_spacing_type, s.tab_def_id,
                  s.numbering_id, s.border_fill_id, s.border_spacing, s.attr2, s.attr3);
}
bool same_line(const BorderLine& a, const BorderLine& b) {
  return a.type == b.type && a.width == b.width && a.color == b.color;
}
}  // namespace

bool CharShape::operator==(const CharShape& o) const { return char_shape_key(*this) == char_shape_key(o); }
bool ParaShape::operator==(const ParaShape& o) const { return para_shape_key(*this) == para_shape_key(o); }

bool operator==(const BorderFill& a, const BorderFill& b) {
  for (int i = 0; i < 4; ++i)
    if (!same_line(a.sides[i], b.sides[i])) return false;
  return a.attr == b.attr && same_line(a.diagonal, b.diagonal) && a.fill_type == b.fill_type &&
         a.face_color == b.face_color && a.hatch_color == b.hatch_color && a.hatch_style == b.hatch_style &&
         a.other_fill == b.other_fill;
}

// ---------------------------------------------------------------- Paragraph

std::size_t Paragraph::length() const {
  std::size_t n = 0;
  for (const auto& e : content) n += e.width();
  return n;
}

std::size_t Paragraph::index_at(std::size_t pos) const {
  std::size_t at = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (at >= pos) return i;
    at += content[i].width();
  }
  return content.size();
}

std::size_t Paragraph::position_of(std::size_t index) const {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && i < content.size(); ++i) at += content[i].width();
  return at;
}

std::u16string Paragraph::text() const {
  std::u16string out;
  for (const auto& e : content) {
    if (e.control) continue;
    if (is_inline_code(e.code) && e.code != 9) continue;
    if (e.code < 32 && e.code != 9 && e.code != 10) continue;
    out.push_back(e.code);
  }
  return out;
}

uint32_t Paragraph::char_shape_at(std::size_t pos) const {
  uint32_t id = char_runs.empty() ? 0 : char_runs.front().char_shape_id;
  for (const auto& r : char_runs) {
    if (r.pos > pos) break;
    id = r.char_shape_id;
  }
  return id;
}

void Paragraph::normalise() {
  std::stable_sort(char_runs.begin(), char_runs.end(),
                   [](const CharRun& a, const CharRun& b) { return a.pos < b.pos; });
  const std::size_t len = length();
  std::vector<CharRun> out;
  for (const auto& r : char_runs) {
    if (r.pos > len || (r.pos == len && len > 0)) continue;
    if (!out.empty() && out.back().pos == r.pos) {
      out.back().char_shape_id = r.char_shape_id;
    } else {
      out.push_back(r);
    }
  }
  if (out.empty()) {
    out.push_back(CharRun{0, char_runs.empty() ? 0u : char_runs.front().char_shape_id});
  } else if (out.front().pos != 0) {
    out.front().pos = 0;
  }
  // Merge neighbours with the same shape.
  std::vector<CharRun> merged;
  for (const auto& r : out)
    if (merged.empty() || merged.back().char_shape_id != r.char_shape_id) merged.push_back(r);
  char_runs = std::move(merged);
}

namespace {
// Opens a gap of `width` WCHARs at `pos` in the runs, shaped `shape`.
void shift_runs_for_insert(std::vector<CharRun>& runs, std::size_t pos, std::size_t width, uint32_t shape,
                           uint32_t shape_after) {
  for (auto& r : runs)
    if (r.pos > pos) r.pos += static_cast<uint32_t>(width);
  // Runs at exactly pos start after the inserted text unless pos is 0 with nothing before.
  for (auto& r : runs)
    if (r.pos == pos) r.pos += static_cast<uint32_t>(width);
  runs.push_back(CharRun{static_cast<uint32_t>(pos), shape});
  runs.push_back(CharRun{static_cast<uint32_t>(pos + width), shape_after});
}
}  // namespace

void Paragraph::insert_text(std::size_t pos, const std::u16string& text, long char_shape_id) {
  if (text.empty()) return;
  const std::size_t index = index_at(pos);
  pos = position_of(index);
  const uint32_t after = char_shape_at(pos);
  const uint32_t before = pos > 0 ? char_shape_at(pos - 1) : after;
  const uint32_t shape = char_shape_id >= 0 ? static_cast<uint32_t>(char_shape_id) : before;
  const std::size_t old_len = length();
  std::vector<Element> added;
  added.reserve(text.size());
  for (char16_t c : text) {
    Element e;
    e.code = c;
    added.push_back(std::move(e));
  }
  std::size_t width = 0;
  for (const auto& e : added) width += e.width();
  content.insert(content.begin() + static_cast<std::ptrdiff_t>(index), added.begin(), added.end());
  shift_runs_for_insert(char_runs, pos, width, shape, pos < old_len ? after : shape);
  normalise();
}

void Paragraph::insert_control(std::size_t pos, std::shared_ptr<Control> control, long char_shape_id) {
  const std::size_t index = index_at(pos);
  pos = position_of(index);
  const uint32_t after = char_shape_at(pos);
  const uint32_t before = pos > 0 ? char_shape_at(pos - 1) : after;
  const uint32_t shape = char_shape_id >= 0 ? static_cast<uint32_t>(char_shape_id) : before;
  const std::size_t old_len = length();
  Element e;
  e.code = control ? control->code() : 11;
  e.control = std::move(control);
  content.insert(content.begin() + static_cast<std::ptrdiff_t>(index), std::move(e));
  shift_runs_for_insert(char_runs, pos, 8, shape, pos < old_len ? after : shape);
  normalise();
}

void Paragraph::erase(std::size_t from, std::size_t to) {
  const std::size_t a = index_at(from);
  const std::size_t b = index_at(to);
  if (b <= a) return;
  const std::size_t pa = position_of(a);
  const std::size_t pb = position_of(b);
  const std::size_t width = pb - pa;
  const uint32_t shape_at_end = char_shape_at(pb);
  content.erase(content.begin() + static_cast<std::ptrdiff_t>(a), content.begin() + static_cast<std::ptrdiff_t>(b));
  std::vector<CharRun> runs;
  for (const auto& r : char_runs) {
    if (r.pos < pa) runs.push_back(r);
    else if (r.pos >= pb) runs.push_back(CharRun{static_cast<uint32_t>(r.pos - width), r.char_shape_id});
  }
  runs.push_back(CharRun{static_cast<uint32_t>(pa), shape_at_end});
  // A run starting exactly at pa from the tail must win over the one pushed above.
  std::stable_sort(runs.begin(), runs.end(), [](const CharRun& x, const CharRun& y) { return x.pos < y.pos; });
  char_runs = std::move(runs);
  normalise();
}

void Paragraph::set_char_shape(std::size_t from, std::size_t to, uint32_t char_shape_id) {
  if (to <= from) return;
  const uint32_t after = char_shape_at(to);
  std::vector<CharRun> runs;
  for (const auto& r : char_runs)
    if (r.pos < from || r.pos > to) runs.push_back(r);
  runs.push_back(CharRun{static_cast<uint32_t>(from), char_shape_id});
  runs.push_back(CharRun{static_cast<uint32_t>(to), after});
  char_runs = std::move(runs);
  normalise();
}

Paragraph Paragraph::split(std::size_t pos) {
  const std::size_t index = index_at(pos);
  pos = position_of(index);
  Paragraph tail;
  tail.para_shape_id = para_shape_id;
  tail.style_id = style_id;
  tail.content.assign(std::make_move_iterator(content.begin() + static_cast<std::ptrdiff_t>(index)),
                      std::make_move_iterator(content.end()));
  content.erase(content.begin() + static_cast<std::ptrdiff_t>(index), content.end());
  tail.char_runs.clear();
  tail.char_runs.push_back(CharRun{0, char_shape_at(pos)});
  for (const auto& r : char_runs)
    if (r.pos > pos) tail.char_runs.push_back(CharRun{static_cast<uint32_t>(r.pos - pos), r.char_shape_id});
  tail.normalise();
  // Keep the shape at the cut on an emptied head so typing there continues in it.
  if (content.empty()) char_runs = {CharRun{0, char_shape_at(pos)}};
  normalise();
  return tail;
}

void Paragraph::join(Paragraph&& other) {
  const std::size_t base = length();
  const bool empty_head = content.empty();
  for (auto& e : other.content) content.push_back(std::move(e));
  if (empty_head) {
    char_runs = other.char_runs;
  } else {
    for (const auto& r : other.char_runs)
      char_runs.push_back(CharRun{static_cast<uint32_t>(r.pos + base), r.char_shape_id});
  }
  normalise();
}

// ---------------------------------------------------------------- tables and controls

TableCell* Table::cell_at(int row, int col) {
  for (auto& c : cells)
    if (row >= c.row && row < c.row + c.row_span && col >= c.col && col < c.col + c.col_span) return &c;
  return nullptr;
}
const TableCell* Table::cell_at(int row, int col) const { return const_cast<Table*>(this)->cell_at(row, col); }

uint32_t Control::ctrl_id() const {
  struct Visitor {
    uint32_t operator()(const Table&) const { return kCtrlTable; }
    uint32_t operator()(const Equation&) const { return kCtrlEquation; }
    uint32_t operator()(const Picture&) const { return kCtrlShape; }
    uint32_t operator()(const Note& n) const { return n.kind == NoteKind::Endnote ? kCtrlEndnote : kCtrlFootnote; }
    uint32_t operator()(const ColumnDef&) const { return kCtrlColumn; }
    uint32_t operator()(const AutoNumber&) const { return kCtrlAutoNumber; }
    uint32_t operator()(const OtherControl& o) const {
      const auto& d = o.header.data;
      if (d.size() < 4) return 0;
      return static_cast<uint32_t>(d[0]) | (static_cast<uint32_t>(d[1]) << 8) | (static_cast<uint32_t>(d[2]) << 16) |
             (static_cast<uint32_t>(d[3]) << 24);
    }
  };
  return std::visit(Visitor{}, value);
}

char16_t Control::code() const {
  const uint32_t id = ctrl_id();
  if (id == kCtrlTable || id == kCtrlShape || id == kCtrlEquation) return 11;
  if (id == kCtrlFootnote || id == kCtrlEndnote) return 17;
  if (id == kCtrlSection || id == kCtrlColumn) return 2;
  if (id == make_ctrl_id('h', 'e', 'a', 'd') || id == make_ctrl_id('f', 'o', 'o', 't')) return 16;
  if (id == kCtrlAutoNumber || id == make_ctrl_id('n', 'w', 'n', 'o')) return 18;
  if (id == make_ctrl_id('t', 'c', 'm', 't')) return 15;
  if (id == make_ctrl_id('b', 'o', 'k', 'm') || id == make_ctrl_id('i', 'd', 'x', 'm')) return 22;
  if (id == make_ctrl_id('t', 'c', 'p', 's') || id == make_ctrl_id('t', 'd', 'u', 't')) return 23;
  if (id == make_ctrl_id('p', 'g', 'h', 'd') || id == make_ctrl_id('p', 'g', 'c', 't') ||
      id == make_ctrl_id('p', 'g', 'n', 'p'))
    return 21;
  // Fields ("%...") start with code 3.
  if ((id >> 24) == '%') return 3;
  return 11;
}

std::shared_ptr<Control> make_note(NoteKind kind, uint32_t number, uint32_t char_shape_id, uint16_t para_shape_id,
                                   uint8_t style_id) {
  Note note;
  note.kind = kind;
  note.number = number;
  note.suffix = u')';
  Paragraph& p = note.paragraphs.front();
  p.para_shape_id = para_shape_id;
  p.style_id = style_id;
  p.char_runs = {CharRun{0, char_shape_id}};
  AutoNumber an;
  an.kind = kind == NoteKind::Endnote ? AutoNumberKind::Endnote : AutoNumberKind::Footnote;
  an.number = static_cast<uint16_t>(number);
  p.insert_control(0, make_control(an), char_shape_id);
  p.insert_text(8, u" ", char_shape_id);
  return make_control(std::move(note));
}

// ---------------------------------------------------------------- Document

uint32_t Document::char_shape_id(const CharShape& shape) {
  for (std::size_t i = 0; i < char_shapes.size(); ++i)
    if (char_shapes[i] == shape) return static_cast<uint32_t>(i);
  char_shapes.push_back(shape);
  return static_cast<uint32_t>(char_shapes.size() - 1);
}

uint16_t Document::para_shape_id(const ParaShape& shape) {
  for (std::size_t i = 0; i < para_shapes.size(); ++i)
    if (para_shapes[i] == shape) return static_cast<uint16_t>(i);
  para_shapes.push_back(shape);
  return static_cast<uint16_t>(para_shapes.size() - 1);
}

uint16_t Document::add_bin_data(BinData data) {
  bin_data.push_back(std::move(data));
  return static_cast<uint16_t>(bin_data.size());
}

uint16_t Document::border_fill_id(const BorderFill& fill) {
  for (std::size_t i = 0; i < border_fills.size(); ++i)
    if (border_fills[i] == fill) return static_cast<uint16_t>(i + 1);
  border_fills.push_back(fill);
  return static_cast<uint16_t>(border_fills.size());
}

}  // namespace plimora::hwp
