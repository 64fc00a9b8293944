// Lists, places and caret movement of the document model.
#include <algorithm>

#include "automation/model/document_model.h"

namespace plimora::automation {

using hwp::Paragraph;

// ---------------------------------------------------------------- ParaList

std::pair<std::size_t, std::size_t> DocumentModel::ParaList::locate(std::size_t i) const {
  std::size_t s = 0;
  for (; s < doc_->sections.size(); ++s) {
    const std::size_t n = doc_->sections[s].paragraphs.size();
    if (i < n) return {s, i};
    i -= n;
  }
  throw HwpError("paragraph out of range");
}

std::size_t DocumentModel::ParaList::size() const {
  if (paras_) return paras_->size();
  std::size_t n = 0;
  for (const auto& s : doc_->sections) n += s.paragraphs.size();
  return n;
}

Paragraph& DocumentModel::ParaList::at(std::size_t i) {
  if (paras_) {
    if (i >= paras_->size()) throw HwpError("paragraph out of range");
    return (*paras_)[i];
  }
  auto [s, l] = locate(i);
  return doc_->sections[s].paragraphs[l];
}

void DocumentModel::ParaList::insert_after(std::size_t i, Paragraph p) {
  if (paras_) {
    paras_->insert(paras_->begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(p));
    return;
  }
  auto [s, l] = locate(i);
  auto& v = doc_->sections[s].paragraphs;
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(l + 1), std::move(p));
}

// A list keeps at least one paragraph; a body section emptied by a join merges away.
void DocumentModel::ParaList::erase(std::size_t i) {
  if (paras_) {
    if (paras_->size() > 1) paras_->erase(paras_->begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  auto [s, l] = locate(i);
  auto& v = doc_->sections[s].paragraphs;
  if (v.size() > 1) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(l));
  } else if (doc_->sections.size() > 1) {
    doc_->sections.erase(doc_->sections.begin() + static_cast<std::ptrdiff_t>(s));
  }
}

// ---------------------------------------------------------------- lists

DocumentModel::ParaList DocumentModel::list_of(const std::vector<Frame>& path) {
  if (path.empty()) return ParaList(doc_);
  const Frame& f = path.back();
  if (auto* t = f.control->as<hwp::Table>()) {
    hwp::TableCell* cell = t->cell_at(f.row, f.col);
    if (!cell) throw HwpError("caret outside the table");
    if (cell->paragraphs.empty()) cell->paragraphs.emplace_back();
    return ParaList(cell->paragraphs);
  }
  if (auto* n = f.control->as<hwp::Note>()) {
    if (n->paragraphs.empty()) n->paragraphs.emplace_back();
    return ParaList(n->paragraphs);
  }
  throw HwpError("caret in a control without text");
}

const Paragraph& DocumentModel::paragraph_const() const {
  return const_cast<DocumentModel*>(this)->paragraph();
}

namespace {
const hwp::TableCell* frame_cell(const DocumentModel::Frame& f) {
  if (auto* t = f.control->as<hwp::Table>()) return t->cell_at(f.row, f.col);
  return nullptr;
}
}  // namespace

// Two paths name the same list when they pass the same controls and end in the same cell.
bool DocumentModel::same_list(const std::vector<Frame>& a, const std::vector<Frame>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].control != b[i].control) return false;
    if (frame_cell(a[i]) != frame_cell(b[i])) return false;
  }
  return true;
}

// List ids: 0 is the body; a cell or note gets the next free id the first time it is asked for.
int DocumentModel::list_id(const std::vector<Frame>& path) {
  if (path.empty()) return 0;
  const Frame& f = path.back();
  int row = -1, col = -1;
  if (const hwp::TableCell* c = frame_cell(f)) {
    row = c->row;
    col = c->col;
  }
  auto key = std::make_tuple(static_cast<const hwp::Control*>(f.control.get()), row, col);
  auto it = list_ids_.find(key);
  if (it != list_ids_.end()) {
    auto known = lists_by_id_.find(it->second);
    if (known != lists_by_id_.end() && std::get<0>(known->second).lock() == f.control) return it->second;
  }
  const int id = next_list_id_++;
  list_ids_[key] = id;
  lists_by_id_[id] = std::make_tuple(std::weak_ptr<hwp::Control>(f.control), row, col);
  return id;
}

namespace {
bool search_paragraphs(std::vector<Paragraph>& paras, const hwp::Control* target,
                       std::vector<DocumentModel::Frame>& path);

// `ctrl` stands in paragraph `para` of the list around it.
bool search_control(const std::shared_ptr<hwp::Control>& ctrl, std::size_t para, const hwp::Control* target,
                    std::vector<DocumentModel::Frame>& path) {
  if (ctrl.get() == target) {
    path.push_back({ctrl, 0, 0, para});
    return true;
  }
  if (auto* t = ctrl->as<hwp::Table>()) {
    for (auto& cell : t->cells) {
      path.push_back({ctrl, cell.row, cell.col, para});
      if (search_paragraphs(cell.paragraphs, target, path)) return true;
      path.pop_back();
    }
  } else if (auto* n = ctrl->as<hwp::Note>()) {
    path.push_back({ctrl, 0, 0, para});
    if (search_paragraphs(n->paragraphs, target, path)) return true;
    path.pop_back();
  }
  return false;
}

bool search_paragraphs(std::vector<Paragraph>& paras, const hwp::Control* target,
                       std::vector<DocumentModel::Frame>& path) {
  for (std::size_t i = 0; i < paras.size(); ++i)
    for (auto& e : paras[i].content)
      if (e.control && search_control(e.control, i, target, path)) return true;
  return false;
}

// Like search_paragraphs over the body, whose paragraph numbers run on across sections.
bool search_body(std::vector<hwp::Section>& sections, const hwp::Control* target,
                 std::vector<DocumentModel::Frame>& path) {
  std::size_t base = 0;
  for (auto& s : sections) {
    for (std::size_t i = 0; i < s.paragraphs.size(); ++i)
      for (auto& e : s.paragraphs[i].content)
        if (e.control && search_control(e.control, base + i, target, path)) return true;
    base += s.paragraphs.size();
  }
  return false;
}
}  // namespace

std::optional<std::vector<DocumentModel::Frame>> DocumentModel::path_to_control(const hwp::Control* target) {
  std::vector<Frame> path;
  if (search_body(doc_.sections, target, path)) return path;
  return std::nullopt;
}

std::optional<std::vector<DocumentModel::Frame>> DocumentModel::path_of_list(int id) {
  if (id == 0) return std::vector<Frame>{};
  auto it = lists_by_id_.find(id);
  if (it == lists_by_id_.end()) return std::nullopt;
  auto ctrl = std::get<0>(it->second).lock();
  if (!ctrl) return std::nullopt;
  auto path = path_to_control(ctrl.get());
  if (!path) return std::nullopt;
  path->back().row = std::max(0, std::get<1>(it->second));
  path->back().col = std::max(0, std::get<2>(it->second));
  if (auto* t = ctrl->as<hwp::Table>()) {
    if (!t->cell_at(path->back().row, path->back().col)) return std::nullopt;
  }
  return path;
}

// ---------------------------------------------------------------- movement

void DocumentModel::move_caret(Place to) {
  if (anchor_ && !same_list(anchor_->path, to.path)) anchor_.reset();
  if (!same_list(caret_.path, to.path)) block_ = BlockMode::None;
  ParaList l = list_of(to.path);
  to.para = std::min(to.para, l.size() - 1);
  const Paragraph& p = l.at(to.para);
  to.pos = p.position_of(p.index_at(std::min(to.pos, p.length())));
  caret_ = std::move(to);
  pending_shape_.reset();
}

std::size_t DocumentModel::line_end() const {
  const Paragraph& p = paragraph_const();
  std::size_t at = 0;
  for (const auto& e : p.content) {
    if (at >= caret_.pos && !e.control && e.code == 10) return at;
    at += e.width();
  }
  return at;
}

std::size_t DocumentModel::line_start() const {
  const Paragraph& p = paragraph_const();
  std::size_t at = 0, start = 0;
  for (const auto& e : p.content) {
    if (at >= caret_.pos) break;
    at += e.width();
    if (!e.control && e.code == 10 && at <= caret_.pos) start = at;
  }
  return start;
}

int DocumentModel::line_number() const {
  const Paragraph& p = paragraph_const();
  int line = 1;
  std::size_t at = 0;
  for (const auto& e : p.content) {
    if (at >= caret_.pos) break;
    if (!e.control && e.code == 10) ++line;
    at += e.width();
  }
  return line;
}

// GetPos: the caret's list id, paragraph and WCHAR offset.
CaretPos DocumentModel::GetPos() {
  check_live("GetPos");
  return CaretPos{list_id(caret_.path), static_cast<int>(caret_.para), static_cast<int>(caret_.pos)};
}

// SetPos puts the caret in the given list; a paragraph past the list's end fails, an offset
// past the paragraph's end stops at the end.
bool DocumentModel::SetPos(const CaretPos& pos) {
  check_live("SetPos");
  if (pos.para < 0 || pos.pos < 0) return false;
  std::optional<std::vector<Frame>> path;
  if (pos.list == list_id(caret_.path)) path = caret_.path;
  else path = path_of_list(pos.list);
  if (!path) return false;
  if (static_cast<std::size_t>(pos.para) >= list_of(*path).size()) return false;
  move_caret(Place{*path, static_cast<std::size_t>(pos.para), static_cast<std::size_t>(pos.pos)});
  return true;
}

// MovePos ids of the word processor: 0 body (para, pos), 1 current list (para, pos), 2 document
// start, 3 document end, 4/5 start/end of the list, 6/7 start/end of the paragraph,
// 22/23 start/end of the line, 24 the parent list (after the control), 25/26 the body.
// Ids it does not know fail.
bool DocumentModel::MovePos(int move_id, int para, int pos) {
  check_live("MovePos");
  switch (move_id) {
    case 0:
    case 1: {
      std::vector<Frame> path = move_id == 0 ? std::vector<Frame>{} : caret_.path;
      if (para < 0 || static_cast<std::size_t>(para) >= list_of(path).size() || pos < 0) return false;
      move_caret(Place{path, static_cast<std::size_t>(para), static_cast<std::size_t>(pos)});
      return true;
    }
    case kMoveDocBegin:
      move_caret(Place{});
      return true;
    case kMoveDocEnd: {
      ParaList body(doc_);
      const std::size_t last = body.size() - 1;
      move_caret(Place{{}, last, body.at(last).length()});
      return true;
    }
    case 4:
      move_caret_to(0, 0);
      return true;
    case 5: {
      const std::size_t last = list().size() - 1;
      move_caret_to(last, list().at(last).length());
      return true;
    }
    case 6:
      move_caret_to(caret_.para, 0);
      return true;
    case 7:
      move_caret_to(caret_.para, paragraph().length());
      return true;
    case 22:
      move_caret_to(caret_.para, line_start());
      return true;
    case kMoveLineEnd:
      move_caret_to(caret_.para, line_end());
      return true;
    case 24:
      if (caret_.path.empty()) return false;
      return close_ex();
    case 25:
    case 26:
      if (caret_.path.empty()) return true;
      while (!caret_.path.empty()) close_ex();
      return true;
    default:
      return false;
  }
}

}  // namespace plimora::automation
