#include "hwp/builders.h"

#include <algorithm>

#include "hwp/equation_size.h"
#include "hwp/equation_size_memo.h"
#include "hwp/format_error.h"

namespace plimora::hwp {
namespace {

uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
         (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | (static_cast<uint32_t>(b[at + 1]) << 8) | (static_cast<uint32_t>(b[at + 2]) << 16) |
         (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::u16string image_format(const std::vector<uint8_t>& b) {
  if (b.size() >= 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return u"png";
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return u"jpg";
  if (b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return u"gif";
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return u"bmp";
  return u"";
}

std::optional<std::pair<int, int>> image_pixel_size(const std::vector<uint8_t>& b) {
  const std::u16string format = image_format(b);
  if (format == u"png" && b.size() >= 24) return std::make_pair(static_cast<int>(be32(b, 16)), static_cast<int>(be32(b, 20)));
  if (format == u"gif" && b.size() >= 10)
    return std::make_pair(b[6] | (b[7] << 8), b[8] | (b[9] << 8));
  if (format == u"bmp" && b.size() >= 26) {
    const int32_t h = static_cast<int32_t>(le32(b, 22));
    return std::make_pair(static_cast<int>(le32(b, 18)), h < 0 ? -h : h);
  }
  if (format == u"jpg") {
    // Walk the segments up to a start-of-frame marker.
    std::size_t i = 2;
    while (i + 9 < b.size()) {
      if (b[i] != 0xFF) return std::nullopt;
      const uint8_t marker = b[i + 1];
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      const std::size_t length = (static_cast<std::size_t>(b[i + 2]) << 8) | b[i + 3];
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return std::make_pair((b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6]);
      if (length < 2) return std::nullopt;
      i += 2 + length;
    }
  }
  return std::nullopt;
}

Table make_table(int rows, int cols, const std::vector<uint32_t>& col_widths, uint16_t border_fill_id,
                 uint32_t char_shape_id, uint16_t para_shape_id, uint8_t style_id, uint32_t row_height) {
  Table t;
  t.rows = static_cast<uint16_t>(std::max(rows, 1));
  t.cols = static_cast<uint16_t>(std::max(cols, 1));
  t.border_fill_id = border_fill_id;
  for (uint16_t r = 0; r < t.rows; ++r) {
    for (uint16_t c = 0; c < t.cols; ++c) {
      TableCell cell;
      cell.row = r;
      cell.col = c;
      cell.width = col_widths.empty() ? 8504 : col_widths[std::min<std::size_t>(c, col_widths.size() - 1)];
      cell.height = row_height;
      cell.border_fill_id = border_fill_id;
      cell.list_attr = 0x20;  // vertically centred
      Paragraph& p = cell.paragraphs.front();
      p.char_runs = {CharRun{0, char_shape_id}};
      p.para_shape_id = para_shape_id;
      p.style_id = style_id;
      t.cells.push_back(std::move(cell));
    }
  }
  update_table_size(t);
  return t;
}

void update_table_size(Table& t) {
  uint32_t width = 0, height = 0;
  for (const auto& c : t.cells) {
    if (c.row == 0) width += c.width;
    if (c.col == 0) height += c.height;
  }
  t.common.width = width;
  t.common.height = height;
}

Equation make_equation(const std::u16string& script, uint32_t base_unit, const std::u16string& font_name,
                       const std::u16string& version, bool treat_as_char) {
  Equation e;
  e.script = script;
  e.base_unit = base_unit;
  e.font_name = font_name;
  e.version = version;
  e.common.set_treat_as_char(treat_as_char);
  const EquationExtent extent = equation_size(script, base_unit);
  e.common.width = extent.width;
  e.common.height = extent.height;
  e.baseline = extent.baseline;
  return e;
}

Picture add_picture(Document& doc, std::vector<uint8_t> bytes, double width_mm, double height_mm, bool treat_as_char) {
  const std::u16string format = image_format(bytes);
  if (format.empty()) throw FormatError("not a PNG, JPEG, GIF or BMP image");
  const auto pixels = image_pixel_size(bytes);
  BinData data;
  data.kind = BinDataKind::Embedding;
  data.extension = format;
  data.bytes = std::move(bytes);
  Picture p;
  p.bin_data_id = doc.add_bin_data(std::move(data));
  p.common.set_treat_as_char(treat_as_char);
  p.common.width = static_cast<uint32_t>(mm_to_units(width_mm));
  p.common.height = static_cast<uint32_t>(mm_to_units(height_mm));
  // At 96 dpi a pixel is 75 HWP units.
  p.original_width = pixels ? pixels->first * 75 : static_cast<int32_t>(p.common.width);
  p.original_height = pixels ? pixels->second * 75 : static_cast<int32_t>(p.common.height);
  return p;
}

}  // namespace plimora::hwp
