// Raw deflate (no zlib header), the compression of HWP streams.
#pragma once

#include <cstdint>
#include <vector>

namespace plimora::hwp {

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level = 6);
// Throws FormatError when the data is not a complete raw deflate stream.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& data);

}  // namespace plimora::hwp
