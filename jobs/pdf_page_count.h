// The page count of a local PDF with MuPDF, with a Korean reason when it cannot be used.
#pragma once

#include <stdexcept>
#include <string>

namespace plimora::jobs {

struct PdfOpenError : std::runtime_error {
  PdfOpenError(const std::string& reason, std::string korean) : std::runtime_error(reason), korean_reason(std::move(korean)) {}
  std::string korean_reason;  // for the intake's message line
};

// Throws PdfOpenError for an empty file, a file MuPDF cannot open, an encrypted PDF and a PDF
// without pages.
int pdf_page_count(const std::string& path);

}  // namespace plimora::jobs
