#include "backend/recognizer/pdf_text.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/ustring.h"

namespace plimora::recognizer {

namespace {

// Each call has a context of its own, sharing nothing with another thread's, so calls on the
// server's worker threads need no lock between them.
struct Context {
  fz_context* ctx;
  Context() : ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {
    if (!ctx) throw std::runtime_error("cannot create a MuPDF context");
    fz_register_document_handlers(ctx);
  }
  ~Context() { fz_drop_context(ctx); }
};

struct RawLine {
  std::u32string text;
  double size_pt = 0;  // dominant size
  fz_rect box{};
  bool picture = false;
};

struct RawPage {
  fz_rect bounds{};
  std::vector<RawLine> lines;
};

// Collects lines and picture blocks; runs inside fz_try, so it only appends to plain vectors.
void collect(fz_stext_page* st, RawPage& out) {
  for (fz_stext_block* b = st->first_block; b; b = b->next) {
    if (b->type == FZ_STEXT_BLOCK_IMAGE) {
      RawLine pic;
      pic.picture = true;
      pic.box = b->bbox;
      out.lines.push_back(pic);
      continue;
    }
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
      RawLine line;
      line.box = fz_empty_rect;
      std::map<int, int> sizes;  // size in tenths of a point -> characters
      for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
        // Some PDF writers map the space glyph to a control code; a gap is a space.
        const char32_t c = ch->c < 0x20 ? U' ' : static_cast<char32_t>(ch->c);
        // Recognition writes the answer-choice labels ① to ⑤ as (1) to (5).
        if (c >= 0x2460 && c <= 0x2464) {
          line.text += U"(";
          line.text.push_back(U'1' + (c - 0x2460));
          line.text += U")";
        } else {
          line.text.push_back(c);
        }
        // The characters' em boxes cover ascenders and descenders, unlike the line's box.
        line.box = fz_union_rect(line.box, fz_rect_from_quad(ch->quad));
        if (c != U' ') ++sizes[static_cast<int>(std::lround(ch->size * 10))];
      }
      if (fz_is_empty_rect(line.box)) line.box = l->bbox;
      int best = 0, count = -1;
      for (auto [size, n] : sizes)
        if (n > count) best = size, count = n;
      line.size_pt = best / 10.0;
      out.lines.push_back(std::move(line));
    }
  }
}

RawPage read_page(const std::string& path, int page_number) {
  Context c;
  fz_context* ctx = c.ctx;
  RawPage raw;
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  fz_stext_page* st = nullptr;
  volatile bool failed = false;
  std::string error;
  fz_var(doc);
  fz_var(page);
  fz_var(st);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path.c_str());
    if (page_number < 1 || page_number > fz_count_pages(ctx, doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "no such page");
    page = fz_load_page(ctx, doc, page_number - 1);
    raw.bounds = fz_bound_page(ctx, page);
    fz_stext_options opts{};
    opts.flags = FZ_STEXT_PRESERVE_IMAGES;
    st = fz_new_stext_page_from_page(ctx, page, &opts);
    collect(st, raw);
  }
  fz_always(ctx) {
    fz_drop_stext_page(ctx, st);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) {
    failed = true;
    error = fz_caught_message(ctx);
  }
  if (failed) throw std::runtime_error("page " + std::to_string(page_number) + ": " + error);
  return raw;
}

int px(double points) { return static_cast<int>(std::lround(points * kResultDpi / 72.0)); }

}  // namespace

int pdf_page_count(const std::string& path) {
  Context c;
  fz_context* ctx = c.ctx;
  fz_document* doc = nullptr;
  int pages = -1;
  std::string error;
  fz_var(doc);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path.c_str());
    pages = fz_count_pages(ctx, doc);
  }
  fz_always(ctx) { fz_drop_document(ctx, doc); }
  fz_catch(ctx) { error = fz_caught_message(ctx); }
  if (pages < 0) throw std::runtime_error("cannot open the document");
  return pages;
}

PdfInspection inspect_pdf(const std::string& path) {
  Context c;
  fz_context* ctx = c.ctx;
  fz_document* doc = nullptr;
  PdfInspection out;
  fz_var(doc);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path.c_str());
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
    out.readable = true;
    if (fz_needs_password(ctx, doc)) {
      out.problem = "The PDF is password-protected";
    } else {
      out.pages = fz_count_pages(ctx, doc);
      // A file cut short loses its cross-reference table; MuPDF rebuilds one from what is left.
      if (pdf_was_repaired(ctx, pdf)) out.problem = "The PDF is damaged or incomplete";
      else if (out.pages <= 0) out.problem = "The PDF has no pages";
    }
  }
  fz_always(ctx) { fz_drop_document(ctx, doc); }
  fz_catch(ctx) { out.readable = false; }
  return out;
}

nlohmann::ordered_json recognize_page(const std::string& path, int page_number, const std::string& picture_base,
                              const std::string& pdf_id, std::string* note) {
  RawPage raw = read_page(path, page_number);
  const double origin_x = raw.bounds.x0, origin_y = raw.bounds.y0;
  const int page_width = px(raw.bounds.x1 - raw.bounds.x0);
  const int page_height = px(raw.bounds.y1 - raw.bounds.y0);

  struct Line {
    nlohmann::ordered_json json;
    int left, top, right;
  };
  std::vector<Line> lines;
  bool has_text = false;
  for (const RawLine& r : raw.lines) {
    const int left = px(r.box.x0 - origin_x), bottom = px(r.box.y1 - origin_y);
    const int width = std::max(1, px(r.box.x1 - r.box.x0));
    // A line is at least as tall as its type; some fonts declare boxes smaller than the glyphs.
    const int height = std::max({1, px(r.box.y1 - r.box.y0), r.picture ? 0 : px(r.size_pt)});
    const int top = std::max(0, bottom - height);
    std::string text;
    int size_px;
    if (r.picture) {
      text = "![](" + picture_base + pdf_id + "-" + std::to_string(page_number) + ".jpg?height=" +
             std::to_string(height) + "&width=" + std::to_string(width) + "&top_left_y=" + std::to_string(top) +
             "&top_left_x=" + std::to_string(left) + ")";
      size_px = 0;
    } else {
      text = to_utf8(strip(r.text));
      if (text.empty()) continue;
      has_text = true;
      size_px = px(r.size_pt);
    }
    nlohmann::ordered_json line;
    line["text"] = text;
    line["font_size"] = size_px;
    line["column"] = 0;
    line["is_handwritten"] = 0;
    line["region"] = {{"top_left_x", left}, {"top_left_y", top}, {"width", width}, {"height", height}};
    lines.push_back({line, left, top, left + width});
  }
  // Pictures take the size of the text around them so that the dominant size stays the text's.
  int fallback_size = 0;
  for (const auto& l : lines)
    if (l.json["font_size"].get<int>() > 0) fallback_size = l.json["font_size"].get<int>();
  for (auto& l : lines)
    if (l.json["font_size"].get<int>() == 0) l.json["font_size"] = fallback_size;

  // Two columns when some line lies wholly in the right half; lines crossing the middle stay in
  // the first column.
  const int middle = page_width / 2, slack = page_width / 50;
  bool two_columns = false;
  for (const auto& l : lines)
    if (l.left >= middle - slack) two_columns = true;
  if (two_columns)
    for (auto& l : lines)
      if (l.left >= middle - slack) l.json["column"] = 1;
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    int ca = a.json["column"].get<int>(), cb = b.json["column"].get<int>();
    return ca != cb ? ca < cb : a.top < b.top;
  });

  if (!has_text && note) *note = "page " + std::to_string(page_number) + " of " + path + " has no text layer";
  nlohmann::ordered_json page;
  page["page"] = page_number;
  page["page_width"] = page_width;
  page["page_height"] = page_height;
  page["lines"] = nlohmann::ordered_json::array();
  for (auto& l : lines) page["lines"].push_back(l.json);
  return page;
}

QImage render_page(const std::string& path, int page_number, double dpi) {
  Context c;
  fz_context* ctx = c.ctx;
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  QImage image;
  std::string error;
  volatile bool too_large = false;
  fz_var(doc);
  fz_var(page);
  fz_var(pix);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path.c_str());
    const float scale = static_cast<float>(dpi / 72.0);
    page = fz_load_page(ctx, doc, page_number - 1);
    const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), fz_scale(scale, scale)));
    const long long w = static_cast<long long>(box.x1) - box.x0, h = static_cast<long long>(box.y1) - box.y0;
    if (w <= 0 || h <= 0 || w * h > kMaxRenderPixels) {
      too_large = true;
      fz_throw(ctx, FZ_ERROR_GENERIC, "page too large");
    }
    pix = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
    const int pw = fz_pixmap_width(ctx, pix), ph = fz_pixmap_height(ctx, pix);
    QImage view(fz_pixmap_samples(ctx, pix), pw, ph, fz_pixmap_stride(ctx, pix), QImage::Format_RGB888);
    image = view.copy();
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) { error = fz_caught_message(ctx); }
  if (too_large) throw PageTooLarge("page " + std::to_string(page_number) + " is too large to render");
  if (image.isNull()) throw std::runtime_error("cannot render page " + std::to_string(page_number) + ": " + error);
  return image;
}

}  // namespace plimora::recognizer
