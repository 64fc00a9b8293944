// Recognition from a PDF's text layer with MuPDF: one line object per text line, positions in
// pixels of the page image at 250 dpi, pictures as links served by this service.
#pragma once

#include <QImage>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace plimora::recognizer {

inline constexpr double kResultDpi = 250.0;

// Page count of a PDF; throws std::runtime_error when it cannot be opened. The message names
// no path.
int pdf_page_count(const std::string& path);

// What the service can tell of an uploaded file before recognising it.
struct PdfInspection {
  bool readable = false;  // MuPDF opened it as a PDF
  int pages = 0;
  // Why it cannot be recognised, in the service's words; empty when it can.
  std::string problem;
};
PdfInspection inspect_pdf(const std::string& path);

// Largest page picture the service renders, in pixels.
inline constexpr long long kMaxRenderPixels = 40'000'000;

// The result's page object for one 1-based page: page, page_width, page_height and lines
// (text, font_size, column, is_handwritten, region). Picture links are
// picture_base + pdf_id + "-" + page + ".jpg?height=..&width=..&top_left_y=..&top_left_x=..".
// `note` receives a remark for the service log (a page without a text layer).
nlohmann::ordered_json recognize_page(const std::string& path, int page_number, const std::string& picture_base,
                              const std::string& pdf_id, std::string* note = nullptr);

// The page rendered at `dpi`; throws std::runtime_error on failure, and PageTooLarge when the
// picture would exceed kMaxRenderPixels.
struct PageTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};
QImage render_page(const std::string& path, int page_number, double dpi = kResultDpi);

}  // namespace plimora::recognizer
