// Building blocks for new controls with the properties the word processor gives them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hwp/document.h"

namespace plimora::hwp {

// Pixel size of a PNG, JPEG, GIF or BMP image; nothing for other data.
std::optional<std::pair<int, int>> image_pixel_size(const std::vector<uint8_t>& bytes);
// "png", "jpg", "gif", "bmp" from the file's first bytes; empty when unknown.
std::u16string image_format(const std::vector<uint8_t>& bytes);

// A rows x cols table whose columns have the given widths (HWP units; the last width
// repeats when fewer are given), every cell one empty paragraph in `char_shape_id`, cells
// bordered with `border_fill_id`.
Table make_table(int rows, int cols, const std::vector<uint32_t>& col_widths, uint16_t border_fill_id,
                 uint32_t char_shape_id = 0, uint16_t para_shape_id = 0, uint8_t style_id = 0,
                 uint32_t row_height = 1000);
// Sets the table's width and height from its cells.
void update_table_size(Table& table);

// An equation object; its size on the page is estimated from the script and base unit.
Equation make_equation(const std::u16string& script, uint32_t base_unit = 1000,
                       const std::u16string& font_name = u"HYhwpEQ", const std::u16string& version = u"Equation Version 60",
                       bool treat_as_char = true);

// Embeds the image in `doc` and returns a picture of the given size on the page (in mm).
// Throws FormatError when the bytes are not an image of a known format.
Picture add_picture(Document& doc, std::vector<uint8_t> bytes, double width_mm, double height_mm,
                    bool treat_as_char = true);

}  // namespace plimora::hwp
