// Recognition from a PDF's text layer with MuPDF: one line object per text line, positions in
// pixels of the page image at 250 dpi, pictures as links served by this service.
#pragma once

#include <QImage>
#include <nlohmann/json.hpp>
#include <string>

namespace plimora::recognizer {

inline constexpr double kResultDpi = 250.0;

// Page count of a PDF; throws std::runtime_error when it cannot be opened.
int pdf_page_count(const std::string& path);

// The result's page object for one 1-based page: page, page_width, page_height and lines
// (text, font_size, column, is_handwritten, region). Picture links are
// picture_base + pdf_id + "-" + page + ".jpg?height=..&width=..&top_left_y=..&top_left_x=..".
// `note` receives a remark for the service log (a page without a text layer).
nlohmann::ordered_json recognize_page(const std::string& path, int page_number, const std::string& picture_base,
                              const std::string& pdf_id, std::string* note = nullptr);

// The page rendered at `dpi`; throws std::runtime_error on failure.
QImage render_page(const std::string& path, int page_number, double dpi = kResultDpi);

}  // namespace plimora::recognizer
