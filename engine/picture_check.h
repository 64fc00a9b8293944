// Proves that a downloaded file is a whole picture without decoding it: the format and size
// from its header, and for JPEG and PNG the structure up to the end marker, so that a file cut
// short is refused. Other formats are decoded.
#pragma once

#include <cstddef>
#include <string>

namespace plimora::engine {

// Raises std::runtime_error("picture cannot be decoded: PATH") when the file is not a whole
// picture.
void check_picture(const std::string& path);

// The same check on bytes in memory; false when they are not a whole JPEG or PNG picture.
// `known` is set to whether the bytes are JPEG or PNG at all.
bool whole_jpeg_or_png(const unsigned char* data, std::size_t size, bool& known);

}  // namespace plimora::engine
