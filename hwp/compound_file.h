// Compound (OLE2) files as the HWP container: streams addressed by "Storage/Stream" paths.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plimora::hwp {

using StreamMap = std::map<std::string, std::vector<uint8_t>>;

// Every stream of the file, by path. Throws FormatError when the file is missing or is
// not a compound file.
StreamMap read_compound_file(const std::string& path);
StreamMap read_compound_bytes(const std::vector<uint8_t>& bytes);

// Writes the streams in the given order (storages are created as paths name them) to a
// temporary file beside `path`, then renames it over `path`. Throws FormatError.
void write_compound_file(const std::string& path,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& streams);

// The same with streams whose bytes are made only when they are written, one at a time, and
// released right after.
using StreamBytes = std::function<std::vector<uint8_t>()>;
void write_compound_file(const std::string& path, std::vector<std::pair<std::string, StreamBytes>> streams);

}  // namespace plimora::hwp
