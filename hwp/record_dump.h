// A listing of every record of an HWP file, one line each, for comparing layouts.
#pragma once

#include <ostream>
#include <string>

#include "hwp/compound_file.h"

namespace plimora::hwp {

// The decompressed record stream of DocInfo or a BodyText section (throws FormatError).
std::vector<uint8_t> record_stream(const StreamMap& streams, const std::string& name);

// Prints "<stream>" headers, then "  <indent by level>TAG level size: hex bytes" per record;
// a control header also shows its id. `max_bytes` limits the hex shown per record.
void dump_records(const StreamMap& streams, std::ostream& out, std::size_t max_bytes = 64);

}  // namespace plimora::hwp
