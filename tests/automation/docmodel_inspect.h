// Reading back what the document model built: text, sizes, tables and their borders.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "hwp/document.h"

namespace docmodel_inspect {

using namespace plimora::hwp;

inline std::string utf8(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<int>(s.size())).toStdString();
}

inline std::string text_of(const Paragraph& p) { return utf8(p.text()); }

inline std::string text_of(const std::vector<Paragraph>& paras) {
  std::string out;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    if (i) out += "\n";
    out += text_of(paras[i]);
  }
  return out;
}

inline std::vector<Paragraph> body(const Document& d) {
  std::vector<Paragraph> out;
  for (const auto& s : d.sections)
    for (const auto& p : s.paragraphs) out.push_back(p);
  return out;
}

// Controls of one kind in the body, in order (tables' cells are not searched).
template <typename T> std::vector<const T*> controls(const Document& d) {
  std::vector<const T*> out;
  for (const auto& s : d.sections)
    for (const auto& p : s.paragraphs)
      for (const auto& e : p.content)
        if (e.control)
          if (const T* t = e.control->as<T>()) out.push_back(t);
  return out;
}

inline const Table& first_table(const Document& d) {
  auto tables = controls<Table>(d);
  if (tables.empty()) throw std::runtime_error("no table");
  return *tables.front();
}

inline std::string cell_text(const Table& t, int row, int col) {
  const TableCell* c = t.cell_at(row, col);
  return c ? text_of(c->paragraphs) : std::string("<none>");
}

// Line type of one side of a cell (0 none, 1 solid).
inline int side(const Document& d, const Table& t, int row, int col, BorderSide s) {
  const TableCell* c = t.cell_at(row, col);
  if (!c || c->border_fill_id == 0 || c->border_fill_id > d.border_fills.size()) return -1;
  return d.border_fills[c->border_fill_id - 1].sides[s].type;
}

inline Align cell_align(const Document& d, const Table& t, int row, int col) {
  return d.para_shapes[t.cell_at(row, col)->paragraphs[0].para_shape_id].align;
}

// Height (1/100 pt) of the character at WCHAR `pos`.
inline int height_at(const Document& d, const Paragraph& p, std::size_t pos) {
  return d.char_shapes[p.char_shape_at(pos)].height;
}
inline bool bold_at(const Document& d, const Paragraph& p, std::size_t pos) {
  return d.char_shapes[p.char_shape_at(pos)].bold;
}

}  // namespace docmodel_inspect
