// Raw deflate (no zlib header), the compression of HWP streams.
#pragma once

#include <cstdint>
#include <vector>

namespace plimora::hwp {

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level = 6);
// Whether deflating `data` pays: a piece from its middle, deflated fast, must shrink by at
// least a sixteenth. Data compressed already (JPEG, PNG, ...) does not.
bool worth_deflating(const std::vector<uint8_t>& data);
// Throws FormatError when the data is not a complete raw deflate stream.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& data);

}  // namespace plimora::hwp
