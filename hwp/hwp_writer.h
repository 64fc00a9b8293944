// Writes a Document as an HWP 5.0 file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "hwp/document.h"

namespace plimora::hwp {

using StreamList = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The streams of the file, in writing order (FileHeader, DocInfo, BodyText/SectionN,
// BinData/BINxxxx.ext, \005HwpSummaryInformation, PrvText).
StreamList serialise(const Document& doc);

// Writes the file (replacing it whole, never leaving a partial file). Throws FormatError.
void write_hwp(const Document& doc, const std::string& path);

}  // namespace plimora::hwp
