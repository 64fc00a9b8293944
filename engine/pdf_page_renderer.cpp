#include "engine/pdf_page_renderer.h"

#include <mupdf/fitz.h>

namespace plimora::engine {

void render_pdf_page_png(const std::string& pdf_path, int page_number, int dpi, const std::string& png_path) {
  if (dpi <= 0 || dpi > 2400) throw RenderError("rendering resolution out of range: " + std::to_string(dpi));
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) throw RenderError("cannot create the PDF context");
  // Failures are reported through the exception below, not on the console.
  fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
  fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
  fz_document* doc = nullptr;
  fz_pixmap* pix = nullptr;
  std::string error;
  fz_var(doc);
  fz_var(pix);
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, pdf_path.c_str());
    int pages = fz_count_pages(ctx, doc);
    if (page_number < 1 || page_number > pages)
      fz_throw(ctx, FZ_ERROR_GENERIC, "page %d is not in the document (%d pages)", page_number, pages);
    float scale = static_cast<float>(dpi) / 72.0f;
    pix = fz_new_pixmap_from_page_number(ctx, doc, page_number - 1, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
    fz_save_pixmap_as_png(ctx, pix, png_path.c_str());
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) { error = fz_caught_message(ctx); }
  fz_drop_context(ctx);
  if (!error.empty()) throw RenderError(error);
}

}  // namespace plimora::engine
