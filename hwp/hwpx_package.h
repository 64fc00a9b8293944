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

// What a package may hold before reading it stops: sizes are the parts' uncompressed sizes as the
// archive declares them, so a small file that inflates to gigabytes is refused before it is read.
struct PackageLimits {
  std::uint64_t part_bytes = 256ull << 20;
  std::uint64_t total_bytes = 1ull << 30;
  std::int64_t parts = 20000;
};

// Every part in archive order. Throws FormatError when the file is no ZIP archive, is damaged, or
// holds more than `limits` allow.
std::vector<PackagePart> read_package(const std::string& path, const PackageLimits& limits = {});

}  // namespace plimora::hwp
