// Tables of the document model: creation, cell navigation, cell blocks, borders, merging.
#include <algorithm>

#include "hwp/builders.h"
#include "automation/model/document_model.h"

namespace plimora::automation {

using hwp::Table;
using hwp::TableCell;

Table* DocumentModel::current_table() {
  if (caret_.path.empty()) return nullptr;
  return caret_.path.back().control->as<Table>();
}

TableCell* DocumentModel::current_cell() {
  Table* t = current_table();
  if (!t) return nullptr;
  return t->cell_at(caret_.path.back().row, caret_.path.back().col);
}

namespace {
hwp::BorderFill solid_fill() {
  hwp::BorderFill f;
  for (auto& s : f.sides) {
    s.type = 1;
    s.width = 1;  // 0.12 mm
  }
  return f;
}

void sort_cells(Table& t) {
  std::stable_sort(t.cells.begin(), t.cells.end(), [](const TableCell& a, const TableCell& b) {
    return a.row < b.row || (a.row == b.row && a.col < b.col);
  });
}
}  // namespace

// Width a new table fills: the caret's column of the page, or the caret's cell.
int32_t DocumentModel::available_width() {
  if (TableCell* cell = current_cell())
    return std::max<int32_t>(1000, static_cast<int32_t>(cell->width) - cell->margins[0] - cell->margins[1]);
  std::size_t index = caret_.para, s = 0;
  for (; s + 1 < doc_.sections.size() && index >= doc_.sections[s].paragraphs.size(); ++s)
    index -= doc_.sections[s].paragraphs.size();
  const hwp::Section& sec = doc_.sections[s];
  const hwp::PageDef& pg = sec.def.page;
  const int32_t paper = static_cast<int32_t>(pg.landscape ? pg.height : pg.width);
  const int32_t text = paper - static_cast<int32_t>(pg.margin_left + pg.margin_right + pg.margin_gutter);
  const int count = std::max<int>(1, sec.columns.count);
  const int32_t gap = sec.columns.gap ? sec.columns.gap : sec.def.column_gap;
  return std::max<int32_t>(1000, (text - gap * (count - 1)) / count);
}

// TableCreate: a table of Rows x Cols empty cells at the caret, with solid borders. Width type
// 2 takes the ColWidth items (HWP units); otherwise the columns share the available width.
// The caret goes into the top-left cell.
void DocumentModel::create_table(const ParameterSet& set) {
  const long long rows = set.ItemInt("Rows", 1);
  const long long cols = set.ItemInt("Cols", 1);
  if (rows < 1 || cols < 1 || rows > 10000 || cols > 256)
    throw HwpError("TableCreate: bad size " + std::to_string(rows) + "x" + std::to_string(cols));
  std::vector<uint32_t> widths(static_cast<std::size_t>(cols), 0);
  const int32_t even = available_width() / static_cast<int32_t>(cols);
  const ItemArray* given = set.ItemArrayOf("ColWidth");
  for (std::size_t c = 0; c < widths.size(); ++c) {
    long long w = 0;
    if (set.ItemInt("WidthType", 0) == 2 && given) w = value_as_int(given->Item(c), 0);
    widths[c] = static_cast<uint32_t>(w > 0 ? w : even);
  }
  const uint32_t shape = shape_at_caret();
  const int32_t char_height = shape < doc_.char_shapes.size() ? doc_.char_shapes[shape].height : 1000;
  const uint32_t height = static_cast<uint32_t>(char_height * 16 / 10 + 282);
  const uint16_t fill = doc_.border_fill_id(solid_fill());
  uint16_t para_shape = paragraph().para_shape_id;
  if (!doc_.styles.empty()) para_shape = doc_.styles[0].para_shape_id;

  constexpr uint8_t kNormalStyle = 0;  // cells start in 바탕글
  Table t = hwp::make_table(static_cast<int>(rows), static_cast<int>(cols), widths, fill, shape, para_shape, kNormalStyle,
                            height);
  const ParameterSet* props = set.ItemSet("TableProperties");
  t.common.set_treat_as_char(props && props->ItemInt("TreatAsChar", 0) != 0);
  auto ctrl = hwp::make_control(std::move(t));
  insert_control(ctrl);
  caret_.path.push_back(Frame{ctrl, 0, 0, caret_.para});
  caret_.para = 0;
  caret_.pos = 0;
  pending_shape_.reset();
}

// The caret enters the grid square (row, col) at the start of that cell's text. A single-cell
// block follows the caret; an extended block keeps its anchor. The square is kept, so a cell
// merged over several rows is left towards the row it was entered from.
void DocumentModel::enter_cell(int row, int col) {
  Frame& f = caret_.path.back();
  f.row = row;
  f.col = col;
  caret_.para = 0;
  caret_.pos = 0;
  anchor_.reset();
  pending_shape_.reset();
  if (block_ == BlockMode::Single) {
    block_row_ = row;
    block_col_ = col;
  }
}

// Cell moves: Right/Left go to the next/previous cell in reading order (wrapping rows; Append
// adds a row after the last cell), Lower to the cell below, ColBegin/ColEnd to the row's first
// or last cell, ColPageUp/ColPageDown to the column's top or bottom cell. A move past the
// table's edge fails and leaves the caret.
bool DocumentModel::table_move(const std::string& action) {
  Table* t = current_table();
  TableCell* cell = current_cell();
  if (!t || !cell) return false;
  const int row = caret_.path.back().row, col = caret_.path.back().col;
  const int rows = t->rows, cols = t->cols;
  int r = row, c = col;
  if (action == "TableRightCell" || action == "TableRightCellAppend") {
    c = cell->col + cell->col_span;
    if (c >= cols) {
      c = 0;
      r = row + 1;
      if (r >= rows) {
        if (action != "TableRightCellAppend") return false;
        append_row();
        t = current_table();
      }
    }
  } else if (action == "TableLeftCell") {
    c = cell->col - 1;
    if (c < 0) {
      if (row == 0) return false;
      r = row - 1;
      c = cols - 1;
    }
  } else if (action == "TableLowerCell") {
    r = cell->row + cell->row_span;
    if (r >= rows) return false;
  } else if (action == "TableColBegin") {
    c = 0;
  } else if (action == "TableColEnd") {
    c = cols - 1;
  } else if (action == "TableColPageUp") {
    r = 0;
  } else if (action == "TableColPageDown") {
    r = rows - 1;
  } else {
    return false;
  }
  if (!t->cell_at(r, c)) return false;
  enter_cell(r, c);
  return true;
}

// A new last row with one empty cell under each cell of the row above.
void DocumentModel::append_row() {
  Table* t = current_table();
  const int last = t->rows - 1;
  std::vector<TableCell> added;
  for (int c = 0; c < t->cols;) {
    const TableCell* above = t->cell_at(last, c);
    if (!above) break;
    TableCell cell;
    cell.row = static_cast<uint16_t>(t->rows);
    cell.col = static_cast<uint16_t>(c);
    cell.col_span = above->col_span;
    cell.width = above->width;
    cell.height = above->row_span > 0 ? above->height / above->row_span : above->height;
    cell.border_fill_id = above->border_fill_id;
    cell.margins = above->margins;
    cell.list_attr = above->list_attr;
    if (!above->paragraphs.empty()) {
      cell.paragraphs[0].para_shape_id = above->paragraphs[0].para_shape_id;
      cell.paragraphs[0].style_id = above->paragraphs[0].style_id;
      cell.paragraphs[0].char_runs = {hwp::CharRun{0, above->paragraphs[0].char_shape_at(0)}};
    }
    c += std::max<int>(1, above->col_span);
    added.push_back(std::move(cell));
  }
  for (auto& cell : added) t->cells.push_back(std::move(cell));
  ++t->rows;
  sort_cells(*t);
  hwp::update_table_size(*t);
}

DocumentModel::CellRect DocumentModel::expand_to_cells(CellRect r) {
  Table* t = current_table();
  bool grown = true;
  while (grown) {
    grown = false;
    for (const auto& c : t->cells) {
      const int cb = c.row + c.row_span - 1, cr = c.col + c.col_span - 1;
      if (c.row > r.bottom || cb < r.top || c.col > r.right || cr < r.left) continue;
      if (c.row < r.top) r.top = c.row, grown = true;
      if (c.col < r.left) r.left = c.col, grown = true;
      if (cb > r.bottom) r.bottom = cb, grown = true;
      if (cr > r.right) r.right = cr, grown = true;
    }
  }
  return r;
}

// The block: every cell (All), the caret's cell (Single, or no block), or the rectangle
// spanned by the anchor and the caret, grown to whole merged cells (Extend).
DocumentModel::CellRect DocumentModel::block_rect() {
  Table* t = current_table();
  const int row = caret_.path.back().row, col = caret_.path.back().col;
  if (block_ == BlockMode::All) return CellRect{0, 0, t->rows - 1, t->cols - 1};
  CellRect r{row, col, row, col};
  if (block_ == BlockMode::Extend)
    r = CellRect{std::min(row, block_row_), std::min(col, block_col_), std::max(row, block_row_),
                 std::max(col, block_col_)};
  return expand_to_cells(r);
}

std::vector<TableCell*> DocumentModel::block_cells() {
  std::vector<TableCell*> out;
  Table* t = current_table();
  if (!t) return out;
  const CellRect r = block_rect();
  for (auto& c : t->cells)
    if (c.row >= r.top && c.row <= r.bottom && c.col >= r.left && c.col <= r.right) out.push_back(&c);
  return out;
}

// TableCellBlock selects the caret's cell; TableCellBlockExtend then fixes the block's anchor so
// that cell moves stretch it, and once more selects every cell.
bool DocumentModel::cell_block(const std::string& action) {
  if (!current_cell()) return false;
  anchor_.reset();
  if (action == "TableCellBlock") {
    block_ = BlockMode::Single;
    block_row_ = caret_.path.back().row;
    block_col_ = caret_.path.back().col;
    return true;
  }
  if (block_ == BlockMode::None) {
    block_row_ = caret_.path.back().row;
    block_col_ = caret_.path.back().col;
  }
  block_ = (block_ == BlockMode::Extend || block_ == BlockMode::All) ? BlockMode::All : BlockMode::Extend;
  return true;
}

void DocumentModel::set_cell_side(TableCell& cell, int side, uint8_t type) {
  hwp::BorderFill f = cell.border_fill_id >= 1 && cell.border_fill_id <= doc_.border_fills.size()
                          ? doc_.border_fills[cell.border_fill_id - 1]
                          : solid_fill();
  f.sides[static_cast<std::size_t>(side)].type = type;
  if (type != 0 && f.sides[static_cast<std::size_t>(side)].width == 0) f.sides[static_cast<std::size_t>(side)].width = 1;
  cell.border_fill_id = doc_.border_fill_id(f);
}

// Border sides of the block (or the caret's cell): with outer_only, a side is set only on the
// cells along that edge of the block; otherwise on every cell.
bool DocumentModel::set_block_borders(const std::array<std::optional<uint8_t>, 4>& sides, bool outer_only) {
  if (!current_cell()) return false;
  const CellRect r = block_rect();
  for (TableCell* cell : block_cells()) {
    const bool on_edge[4] = {cell->col == r.left, cell->col + cell->col_span - 1 == r.right, cell->row == r.top,
                             cell->row + cell->row_span - 1 == r.bottom};
    for (int s = 0; s < 4; ++s)
      if (sides[static_cast<std::size_t>(s)] && (!outer_only || on_edge[s]))
        set_cell_side(*cell, s, *sides[static_cast<std::size_t>(s)]);
  }
  return true;
}

// TableMergeCell: the block becomes one cell holding the texts of its cells in reading order;
// the block ends and the caret is at the start of the merged cell.
bool DocumentModel::merge_cells() {
  Table* t = current_table();
  if (!t || block_ == BlockMode::None) return false;
  const CellRect r = block_rect();
  block_ = BlockMode::None;
  TableCell* first = t->cell_at(r.top, r.left);
  if (!first) return false;
  uint32_t width = 0, height = 0;
  for (int c = r.left; c <= r.right;) {
    const TableCell* x = t->cell_at(r.top, c);
    width += x->width;
    c = x->col + x->col_span;
  }
  for (int rr = r.top; rr <= r.bottom;) {
    const TableCell* x = t->cell_at(rr, r.left);
    height += x->height;
    rr = x->row + x->row_span;
  }
  std::vector<hwp::Paragraph> merged;
  std::vector<TableCell> kept;
  TableCell top;
  for (auto& c : t->cells) {
    const bool inside = c.row >= r.top && c.row <= r.bottom && c.col >= r.left && c.col <= r.right;
    if (!inside) {
      kept.push_back(std::move(c));
      continue;
    }
    const bool empty = c.paragraphs.size() == 1 && c.paragraphs[0].content.empty();
    if (c.row == r.top && c.col == r.left) {
      top = std::move(c);
      if (!empty) merged = std::move(top.paragraphs);
    } else if (!empty) {
      for (auto& p : c.paragraphs) merged.push_back(std::move(p));
    }
  }
  if (!merged.empty()) top.paragraphs = std::move(merged);
  if (top.paragraphs.empty()) top.paragraphs.emplace_back();
  top.row_span = static_cast<uint16_t>(r.bottom - r.top + 1);
  top.col_span = static_cast<uint16_t>(r.right - r.left + 1);
  top.width = width;
  top.height = height;
  kept.push_back(std::move(top));
  t->cells = std::move(kept);
  sort_cells(*t);
  hwp::update_table_size(*t);
  enter_cell(r.top, r.left);
  return true;
}

// TableDeleteCell on a block empties its cells: each keeps one empty paragraph with the shape
// of its first paragraph, and the table keeps its rows and columns (what the table builder
// relies on; the word processor's exact effect is its own).
bool DocumentModel::clear_block_contents() {
  if (!current_table() || block_ == BlockMode::None) return false;
  for (TableCell* cell : block_cells()) {
    hwp::Paragraph p;
    if (!cell->paragraphs.empty()) {
      p.para_shape_id = cell->paragraphs[0].para_shape_id;
      p.style_id = cell->paragraphs[0].style_id;
      p.char_runs = {hwp::CharRun{0, cell->paragraphs[0].char_shape_at(0)}};
    }
    cell->paragraphs.clear();
    cell->paragraphs.push_back(std::move(p));
  }
  caret_.para = 0;
  caret_.pos = 0;
  return true;
}

// Spreadsheet-style name of the caret's cell: column letters and 1-based row ("B3", "AA1").
std::string DocumentModel::cell_name() {
  TableCell* cell = current_cell();
  if (!cell) return std::string();
  std::string letters;
  for (int n = cell->col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(cell->row + 1);
}

}  // namespace plimora::automation
