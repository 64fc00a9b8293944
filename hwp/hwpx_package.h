// Reading the parts of an HWPX package (a ZIP archive).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plimora::hwp {

struct PackagePart {
  std::string name;
  bool stored = false;  // kept uncompressed
  std::string bytes;
};

// Every part in archive order. Throws FormatError when the file is no ZIP archive.
std::vector<PackagePart> read_package(const std::string& path);

}  // namespace plimora::hwp
