#include "jobs/pdf_page_count.h"

#include <mupdf/fitz.h>

#include <filesystem>

namespace plimora::jobs {

int pdf_page_count(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
  if (ec) throw PdfOpenError("cannot read " + path + ": " + ec.message(), "파일을 읽을 수 없습니다");
  if (size == 0) throw PdfOpenError("empty file " + path, "빈 파일입니다");
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) throw PdfOpenError("cannot create the PDF context", "PDF를 열 수 없습니다");
  fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
  fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
  fz_document* doc = nullptr;
  int pages = 0;
  bool locked = false;
  std::string error;
  fz_var(doc);
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, path.c_str());
    if (fz_needs_password(ctx, doc))
      locked = true;
    else
      pages = fz_count_pages(ctx, doc);
  }
  fz_always(ctx) { fz_drop_document(ctx, doc); }
  fz_catch(ctx) { error = fz_caught_message(ctx); }
  fz_drop_context(ctx);
  if (!error.empty()) throw PdfOpenError(error, "PDF 파일이 아니거나 손상된 파일입니다");
  if (locked) throw PdfOpenError("encrypted PDF " + path, "암호가 걸린 PDF입니다");
  if (pages <= 0) throw PdfOpenError("no pages in " + path, "페이지가 없는 PDF입니다");
  return pages;
}

}  // namespace plimora::jobs
