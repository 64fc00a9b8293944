// Renders one page of a PDF into a PNG file with MuPDF.
#pragma once

#include <stdexcept>
#include <string>

namespace plimora::engine {

class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Page `page_number` (1-based) of `pdf_path` at `dpi` dots per inch, saved as PNG at
// `png_path`. Raises RenderError naming what failed.
void render_pdf_page_png(const std::string& pdf_path, int page_number, int dpi, const std::string& png_path);

}  // namespace plimora::engine
