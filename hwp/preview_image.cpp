#include "hwp/preview_image.h"

#include <png.h>

#include <csetjmp>

#include <algorithm>
#include <stdexcept>

namespace plimora::hwp {

namespace {

struct Canvas {
  int width, height;
  std::vector<uint8_t> grey;  // row by row, one byte a pixel

  Canvas(int w, int h) : width(w), height(h), grey(static_cast<std::size_t>(w) * h, 255) {}

  void fill(int x0, int y0, int x1, int y1, uint8_t grey) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    for (int y = y0; y < y1; ++y)
      std::fill_n(this->grey.begin() + static_cast<std::ptrdiff_t>(y) * width + x0, x1 - x0, grey);
  }
  void frame(int x0, int y0, int x1, int y1, uint8_t grey) {
    fill(x0, y0, x1, y0 + 1, grey);
    fill(x0, y1 - 1, x1, y1, grey);
    fill(x0, y0, x0 + 1, y1, grey);
    fill(x1 - 1, y0, x1, y1, grey);
  }
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng reports its errors by a long jump back to the setjmp below; nothing on this
// function's frame needs destroying then.
bool encode_rows(png_structp png, png_infop info, const Canvas& c, int level, std::vector<uint8_t>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, append_bytes, nullptr);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.width), static_cast<png_uint_32>(c.height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < c.height; ++y)
    png_write_row(png, const_cast<png_bytep>(c.grey.data() + static_cast<std::size_t>(y) * c.width));
  png_write_end(png, nullptr);
  return true;
}

std::vector<uint8_t> encode_png(const Canvas& c, int level) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("PNG: no write structure");
  png_infop info = png_create_info_struct(png);
  const bool ok = info && encode_rows(png, info, c, level, &out);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("PNG: the preview could not be encoded");
  return out;
}

// Image loaders that take the bytes in pieces (gdk-pixbuf's, which the desktop thumbnailer
// uses without closing it) decide on the format only after the first 4 KiB.
constexpr std::size_t kSniffedBytes = 4096;

std::vector<uint8_t> encode_preview(const Canvas& c) {
  std::vector<uint8_t> png = encode_png(c, 9);
  if (png.size() > kSniffedBytes) return png;
  return encode_png(c, 0);  // a mostly empty page: stored, so it is long enough to be read
}

const ObjectCommon* object_of(const Control& control) {
  if (const Picture* p = control.as<Picture>()) return &p->common;
  if (const Table* t = control.as<Table>()) return &t->common;
  if (const Equation* e = control.as<Equation>()) return &e->common;
  return nullptr;
}

}  // namespace

std::vector<uint8_t> write_preview_image(const Document& doc) {
  const Section fallback;
  const Section& section = doc.sections.empty() ? fallback : doc.sections.front();
  const PageDef& page = section.def.page;
  const double paper_w = std::max<uint32_t>(page.landscape ? page.height : page.width, 1000);
  const double paper_h = std::max<uint32_t>(page.landscape ? page.width : page.height, 1000);
  const double scale = kPreviewWidth / paper_w;
  Canvas canvas(kPreviewWidth, std::max(1, static_cast<int>(paper_h * scale + 0.5)));
  canvas.frame(0, 0, canvas.width, canvas.height, 160);

  // The body area, cut into the section's columns.
  const double left = page.margin_left * scale;
  const double top = (page.margin_top + page.margin_header) * scale;
  const double bottom = canvas.height - (page.margin_bottom + page.margin_footer) * scale;
  const int columns = std::max<int>(1, section.columns.count);
  const double gap = columns > 1 ? section.columns.gap * scale : 0;
  const double body_w = paper_w * scale - left - page.margin_right * scale;
  const double column_w = std::max(8.0, (body_w - gap * (columns - 1)) / columns);

  int column = 0;
  double x = left, y = top;
  auto next_column = [&] {
    if (++column >= columns) return false;
    x = left + column * (column_w + gap);
    y = top;
    return true;
  };
  for (const Paragraph& p : section.paragraphs) {
    if ((p.breaks & kBreakPage) && y > top) break;
    if ((p.breaks & kBreakColumn) && y > top && !next_column()) break;
    double line_h = 10 * 100 * 1.6 * scale;  // 10 pt at 160 % line spacing
    if (!p.char_runs.empty() && p.char_runs.front().char_shape_id < doc.char_shapes.size())
      line_h = doc.char_shapes[p.char_runs.front().char_shape_id].height * 1.6 * scale;
    const double char_w = std::max(0.5, line_h / 1.6 * 0.9);
    double run = 0;  // width of text on the current line
    // Floating objects stand at the top of their paragraph; its text starts below those that
    // leave no room beside them.
    double above = 0;
    for (const Element& e : p.content) {
      const ObjectCommon* o = e.control ? object_of(*e.control) : nullptr;
      if (!o || o->treat_as_char) continue;
      const double w = std::min(o->width * scale, column_w), h = std::max(o->height * scale, 1.0);
      const int x0 = static_cast<int>(x + std::max(0.0, o->horizontal_offset * scale));
      const int y0 = static_cast<int>(y + std::max(0.0, o->vertical_offset * scale));
      if (e.control->as<Picture>()) canvas.fill(x0, y0, static_cast<int>(x0 + w), static_cast<int>(y0 + h), 150);
      else canvas.frame(x0, y0, std::max(static_cast<int>(x0 + w), x0 + 2), std::max(static_cast<int>(y0 + h), y0 + 2), 120);
      above = std::max(above, o->height_above_text() * scale);
    }
    y += above;
    auto end_line = [&] {
      if (run > 0) canvas.fill(static_cast<int>(x), static_cast<int>(y + line_h * 0.3), static_cast<int>(x + run),
                               static_cast<int>(y + line_h * 0.3) + std::max(1, static_cast<int>(line_h * 0.4)), 200);
      y += line_h;
      run = 0;
    };
    for (const Element& e : p.content) {
      if (y + line_h > bottom && !next_column()) break;
      if (e.control) {
        const ObjectCommon* o = object_of(*e.control);
        if (!o || !o->treat_as_char) continue;
        double w = std::min(o->width * scale, column_w), h = o->height * scale;
        if (run + w > column_w) end_line();
        const bool picture = e.control->as<Picture>() != nullptr;
        int x0 = static_cast<int>(x + run), y0 = static_cast<int>(y);
        int x1 = static_cast<int>(x + run + w), y1 = static_cast<int>(y + std::max(h, 1.0));
        if (picture) canvas.fill(x0, y0, x1, y1, 150);
        else canvas.frame(x0, y0, std::max(x1, x0 + 2), std::max(y1, y0 + 2), 120);
        run += w;
        if (h > line_h) {
          y += h - line_h;
        }
        continue;
      }
      if (e.code == u'\t' || e.code == u' ' || e.code >= 32) {
        run += char_w * (e.code >= 0x1100 ? 2 : 1);
        if (run > column_w) {
          run = column_w;
          end_line();
        }
      } else if (e.code == 10) {
        end_line();
      }
    }
    end_line();
    if (y > bottom && !next_column()) break;
  }
  return encode_preview(canvas);
}

}  // namespace plimora::hwp
