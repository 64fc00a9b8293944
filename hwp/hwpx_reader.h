// Reads an HWPX package (the word processor's XML form) into a Document, and either form of
// a document by its content.
#pragma once

#include <string>
#include <vector>

#include "hwp/document.h"
#include "hwp/hwpx_package.h"

namespace plimora::hwp {

// Throws FormatError when the file is no HWPX package or a part it needs is missing or damaged.
Document read_hwpx(const std::string& path);
Document read_hwpx_parts(const std::vector<PackagePart>& parts);

enum class FileForm { Hwp, Hwpx, Unknown };
// The form of the file by its first bytes (a compound file or a ZIP archive).
FileForm file_form(const std::string& path);
// Reads an HWP or HWPX file, whichever it is. Throws FormatError.
Document read_document(const std::string& path);

}  // namespace plimora::hwp
