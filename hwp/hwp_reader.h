// Reads an HWP 5.0 file into a Document.
#pragma once

#include <string>

#include "hwp/compound_file.h"
#include "hwp/document.h"

namespace plimora::hwp {

// Throws FormatError when the file is missing, not an HWP 5.0 file, encrypted or damaged.
Document read_hwp(const std::string& path);
Document read_hwp_streams(const StreamMap& streams);

}  // namespace plimora::hwp
