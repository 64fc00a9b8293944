// Writes a Document as an HWPX package (the word processor's XML form: a ZIP of XML parts).
#pragma once

#include <string>

#include "hwp/document.h"
#include "hwp/hwp_writer.h"

namespace plimora::hwp {

// The parts of the package in writing order, "mimetype" first.
StreamList hwpx_parts(const Document& doc);

// Writes the package (replacing the file whole, never leaving a partial file). Throws FormatError.
void write_hwpx(const Document& doc, const std::string& path);

}  // namespace plimora::hwp
