// Text, breaks, selections, character and paragraph shapes of the document model.
#include <algorithm>
#include <functional>

#include "automation/model/document_model.h"

namespace plimora::automation {

using hwp::Paragraph;

namespace {
bool before(const DocumentModel::Place& a, const DocumentModel::Place& b) {
  return a.para < b.para || (a.para == b.para && a.pos < b.pos);
}
}  // namespace

bool DocumentModel::has_selection() const {
  if (!anchor_) return false;
  return anchor_->para != caret_.para || anchor_->pos != caret_.pos;
}

std::pair<DocumentModel::Place, DocumentModel::Place> DocumentModel::selection_range() const {
  if (!anchor_) return {caret_, caret_};
  Place a = *anchor_;
  a.path = caret_.path;
  if (before(caret_, a)) return {caret_, a};
  return {a, caret_};
}

// Removes the selected text (controls in it go with it); the caret ends at its start.
void DocumentModel::delete_selection() {
  auto [from, to] = selection_range();
  anchor_.reset();
  ParaList l = list();
  if (from.para == to.para) {
    l.at(from.para).erase(from.pos, to.pos);
  } else {
    l.at(to.para).erase(0, to.pos);
    l.at(from.para).erase(from.pos, l.at(from.para).length());
    Paragraph tail = std::move(l.at(to.para));
    for (std::size_t i = to.para; i > from.para; --i) l.erase(i);
    l.at(from.para).join(std::move(tail));
  }
  caret_.para = from.para;
  caret_.pos = from.pos;
  pending_shape_.reset();
}

// DeleteBack: the selection goes; without one, the element before the caret, or at a
// paragraph's start the break to the paragraph before it.
void DocumentModel::delete_back() {
  if (block_ != BlockMode::None) {
    clear_block_contents();
    return;
  }
  if (has_selection()) {
    delete_selection();
    return;
  }
  anchor_.reset();
  Paragraph& p = paragraph();
  if (caret_.pos > 0) {
    const std::size_t index = p.index_at(caret_.pos);
    const std::size_t from = p.position_of(index - 1);
    p.erase(from, caret_.pos);
    caret_.pos = from;
  } else if (caret_.para > 0) {
    ParaList l = list();
    Paragraph& prev = l.at(caret_.para - 1);
    const std::size_t at = prev.length();
    Paragraph cur = std::move(l.at(caret_.para));
    l.erase(caret_.para);
    l.at(caret_.para - 1).join(std::move(cur));
    --caret_.para;
    caret_.pos = at;
  }
  pending_shape_.reset();
}

// The shape typed text takes: the pending one, else that of the character before the caret.
uint32_t DocumentModel::shape_at_caret() {
  if (pending_shape_) return *pending_shape_;
  const Paragraph& p = paragraph();
  if (caret_.pos > 0) return p.char_shape_at(caret_.pos - 1);
  return p.char_shape_at(0);
}

// Typed text replaces the selection; "\n" breaks the paragraph, "\t" is a tab.
void DocumentModel::insert_text(const std::u16string& text) {
  if (has_selection()) {
    const uint32_t shape = shape_at_caret();
    delete_selection();
    pending_shape_ = shape;
  }
  anchor_.reset();
  block_ = BlockMode::None;
  std::u16string run;
  auto flush = [&] {
    if (run.empty()) return;
    paragraph().insert_text(caret_.pos, run, shape_at_caret());
    caret_.pos += run.size();
    run.clear();
  };
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      flush();
      break_paragraph(0);
    } else if (c == u'\t') {
      flush();
      const uint32_t shape = shape_at_caret();
      // A tab's data as the word processor writes it: its width (here the default tab
      // stop; the word processor lays tabs out again) and the fields that follow it.
      hwp::Element tab;
      tab.code = 9;
      const uint32_t width = doc_.sections.empty() ? 8000 : doc_.sections[0].def.default_tab;
      for (int b = 0; b < 4; ++b) tab.inline_data[static_cast<std::size_t>(b)] = static_cast<uint8_t>(width >> (8 * b));
      tab.inline_data[5] = 1;
      Paragraph& p = paragraph();
      const std::size_t index = p.index_at(caret_.pos);
      p.content.insert(p.content.begin() + static_cast<std::ptrdiff_t>(index), tab);
      for (auto& r : p.char_runs)
        if (r.pos > caret_.pos) r.pos += 8;
      p.char_runs.push_back(hwp::CharRun{static_cast<uint32_t>(caret_.pos), shape});
      p.normalise();
      caret_.pos += 8;
    } else {
      run.push_back(c);
    }
  }
  flush();
}

int32_t DocumentModel::next_z_order() {
  if (!next_z_order_) {
    int32_t top = -1;
    std::function<void(const std::vector<hwp::Paragraph>&)> walk = [&](const std::vector<hwp::Paragraph>& paras) {
      for (const auto& p : paras)
        for (const auto& e : p.content) {
          if (!e.control) continue;
          if (const auto* t = e.control->as<hwp::Table>()) {
            top = std::max(top, t->common.z_order);
            for (const auto& c : t->cells) walk(c.paragraphs);
          } else if (const auto* q = e.control->as<hwp::Equation>()) {
            top = std::max(top, q->common.z_order);
          } else if (const auto* pic = e.control->as<hwp::Picture>()) {
            top = std::max(top, pic->common.z_order);
          } else if (const auto* n = e.control->as<hwp::Note>()) {
            walk(n->paragraphs);
          }
        }
    };
    for (const auto& s : doc_.sections) walk(s.paragraphs);
    next_z_order_ = top + 1;
  }
  return (*next_z_order_)++;
}

// A control at the caret; tables, equations and pictures stack in the order they are made.
void DocumentModel::insert_control(std::shared_ptr<hwp::Control> control) {
  if (auto* t = control->as<hwp::Table>()) t->common.z_order = next_z_order();
  else if (auto* q = control->as<hwp::Equation>()) q->common.z_order = next_z_order();
  else if (auto* pic = control->as<hwp::Picture>()) pic->common.z_order = next_z_order();
  if (has_selection()) delete_selection();
  anchor_.reset();
  block_ = BlockMode::None;
  const uint32_t shape = shape_at_caret();
  paragraph().insert_control(caret_.pos, std::move(control), shape);
  caret_.pos += 8;
  pending_shape_ = shape;
}

// BreakPara, BreakColumn, BreakPage: the paragraph is cut at the caret and the caret starts
// the new one, which carries the column or page break. The new paragraph keeps the shape,
// style and the character shape typing had.
void DocumentModel::break_paragraph(uint8_t break_flags) {
  if (has_selection()) delete_selection();
  anchor_.reset();
  const uint32_t shape = shape_at_caret();
  ParaList l = list();
  Paragraph tail = l.at(caret_.para).split(caret_.pos);
  tail.breaks = break_flags;
  if (tail.content.empty()) tail.char_runs = {hwp::CharRun{0, shape}};
  l.insert_after(caret_.para, std::move(tail));
  ++caret_.para;
  caret_.pos = 0;
  pending_shape_ = shape;
}

// BreakLine: a line break (code 10) inside the paragraph.
void DocumentModel::break_line() {
  if (has_selection()) delete_selection();
  anchor_.reset();
  const uint32_t shape = shape_at_caret();
  Paragraph& p = paragraph();
  p.insert_text(caret_.pos, std::u16string(1, char16_t(10)), shape);
  caret_.pos += 1;
  pending_shape_ = shape;
}

uint32_t DocumentModel::changed_shape(uint32_t id, const CharChange& change) {
  hwp::CharShape s = id < doc_.char_shapes.size() ? doc_.char_shapes[id] : hwp::CharShape{};
  if (change.height) s.height = *change.height;
  if (change.bold) s.bold = *change.bold;
  return doc_.char_shape_id(s);
}

// Applies a change to [from, to) of one paragraph and to every table inside that range.
// Equations keep their own base size.
void DocumentModel::apply_char_change_in(Paragraph& p, std::size_t from, std::size_t to, const CharChange& change) {
  if (p.content.empty()) {
    p.char_runs = {hwp::CharRun{0, changed_shape(p.char_shape_at(0), change)}};
    return;
  }
  std::vector<std::pair<std::size_t, uint32_t>> cuts;  // run starts inside the range
  cuts.emplace_back(from, p.char_shape_at(from));
  for (const auto& r : p.char_runs)
    if (r.pos > from && r.pos < to) cuts.emplace_back(r.pos, r.char_shape_id);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const std::size_t end = i + 1 < cuts.size() ? cuts[i + 1].first : to;
    p.set_char_shape(cuts[i].first, end, changed_shape(cuts[i].second, change));
  }
  std::size_t at = 0;
  for (auto& e : p.content) {
    if (at >= from && at < to && e.control) {
      if (auto* t = e.control->as<hwp::Table>())
        for (auto& cell : t->cells)
          for (auto& cp : cell.paragraphs) apply_char_change_in(cp, 0, cp.length(), change);
    }
    at += e.width();
  }
}

// CharShape and CharShapeBold: on the cell block's cells, on the selection, or, with neither,
// on the shape the next typed text takes.
void DocumentModel::apply_char_change(const CharChange& change) {
  if (block_ != BlockMode::None && current_table()) {
    for (hwp::TableCell* cell : block_cells())
      for (auto& p : cell->paragraphs) apply_char_change_in(p, 0, p.length(), change);
    return;
  }
  if (has_selection()) {
    auto [from, to] = selection_range();
    ParaList l = list();
    for (std::size_t i = from.para; i <= to.para; ++i) {
      Paragraph& p = l.at(i);
      const std::size_t a = i == from.para ? from.pos : 0;
      const std::size_t b = i == to.para ? to.pos : p.length();
      if (a < b || p.content.empty()) apply_char_change_in(p, a, b, change);
    }
    return;
  }
  pending_shape_ = changed_shape(shape_at_caret(), change);
}

bool DocumentModel::range_all_bold() {
  auto bold = [&](uint32_t id) { return id < doc_.char_shapes.size() && doc_.char_shapes[id].bold; };
  if (block_ != BlockMode::None && current_table()) {
    for (hwp::TableCell* cell : block_cells())
      for (auto& p : cell->paragraphs)
        for (const auto& r : p.char_runs)
          if (!bold(r.char_shape_id)) return false;
    return true;
  }
  if (!has_selection()) return bold(shape_at_caret());
  auto [from, to] = selection_range();
  ParaList l = list();
  for (std::size_t i = from.para; i <= to.para; ++i) {
    Paragraph& p = l.at(i);
    const std::size_t a = i == from.para ? from.pos : 0;
    const std::size_t b = i == to.para ? to.pos : p.length();
    for (std::size_t k = 0; k < p.char_runs.size(); ++k) {
      const std::size_t rs = p.char_runs[k].pos;
      const std::size_t re = k + 1 < p.char_runs.size() ? p.char_runs[k + 1].pos : p.length();
      if (re > a && rs < b && !bold(p.char_runs[k].char_shape_id)) return false;
    }
  }
  return true;
}

void DocumentModel::for_each_target_paragraph(const std::function<void(Paragraph&)>& fn) {
  if (block_ != BlockMode::None && current_table()) {
    for (hwp::TableCell* cell : block_cells())
      for (auto& p : cell->paragraphs) fn(p);
    return;
  }
  ParaList l = list();
  if (anchor_) {
    auto [from, to] = selection_range();
    for (std::size_t i = from.para; i <= to.para; ++i) fn(l.at(i));
    return;
  }
  fn(l.at(caret_.para));
}

namespace {
hwp::ParaShape shape_of(const hwp::Document& doc, uint16_t id) {
  return id < doc.para_shapes.size() ? doc.para_shapes[id] : hwp::ParaShape{};
}
}  // namespace

// ParagraphShapeAlign*: the alignment of the target paragraphs.
void DocumentModel::set_alignment(hwp::Align align) {
  for_each_target_paragraph([&](Paragraph& p) {
    hwp::ParaShape s = shape_of(doc_, p.para_shape_id);
    s.align = align;
    p.para_shape_id = doc_.para_shape_id(s);
  });
}

// Style Apply=n and StyleShortcut1: the target paragraphs take the style and its paragraph
// shape; their character shapes stay as typed (the plain reading; the word processor's own
// treatment of typed shapes is not documented).
void DocumentModel::apply_style(int style_id) {
  if (style_id < 0 || style_id >= static_cast<int>(doc_.styles.size()))
    throw HwpError("no style " + std::to_string(style_id));
  const uint16_t shape = doc_.styles[static_cast<std::size_t>(style_id)].para_shape_id;
  for_each_target_paragraph([&](Paragraph& p) {
    p.style_id = static_cast<uint8_t>(style_id);
    if (shape < doc_.para_shapes.size()) p.para_shape_id = shape;
  });
}

// PutOutlineNumber: the target paragraphs become outline paragraphs (numbered by the
// section's outline numbering), keeping their level.
void DocumentModel::put_outline_number() {
  for_each_target_paragraph([&](Paragraph& p) {
    hwp::ParaShape s = shape_of(doc_, p.para_shape_id);
    s.head = hwp::HeadType::Outline;
    p.para_shape_id = doc_.para_shape_id(s);
  });
}

// RightShiftBlock: the target paragraphs move right by one indent step, the step between
// outline levels (2000 in the paragraph shape's units, 10 pt); the word processor's step is
// not documented.
void DocumentModel::shift_right() {
  constexpr int32_t kIndentStep = 2000;
  for_each_target_paragraph([&](Paragraph& p) {
    hwp::ParaShape s = shape_of(doc_, p.para_shape_id);
    s.margin_left += kIndentStep;
    p.para_shape_id = doc_.para_shape_id(s);
  });
}

// SelectAll: everything in the caret's list is selected; the caret goes to its end.
void DocumentModel::select_all() {
  block_ = BlockMode::None;
  ParaList l = list();
  Place start{caret_.path, 0, 0};
  const std::size_t last = l.size() - 1;
  caret_.para = last;
  caret_.pos = l.at(last).length();
  anchor_ = start;
  pending_shape_.reset();
}

}  // namespace plimora::automation
