#include "hwp/record_dump.h"

#include <cstdio>

#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/record.h"

namespace plimora::hwp {

std::vector<uint8_t> record_stream(const StreamMap& streams, const std::string& name) {
  auto header = streams.find("FileHeader");
  if (header == streams.end() || header->second.size() < 40) throw FormatError("no file header");
  auto it = streams.find(name);
  if (it == streams.end()) throw FormatError("no stream " + name);
  const bool compressed = (header->second[36] & 1) != 0;
  return compressed ? inflate_raw(it->second) : it->second;
}

void dump_records(const StreamMap& streams, std::ostream& out, std::size_t max_bytes) {
  auto header = streams.find("FileHeader");
  if (header != streams.end() && header->second.size() >= 40) {
    const auto& h = header->second;
    char line[96];
    std::snprintf(line, sizeof line, "FileHeader version %d.%d.%d.%d flags 0x%02x%02x%02x%02x\n", h[35], h[34], h[33],
                  h[32], h[39], h[38], h[37], h[36]);
    out << line;
  }
  std::vector<std::string> names{"DocInfo"};
  for (const auto& [name, bytes] : streams)
    if (name.rfind("BodyText/", 0) == 0) names.push_back(name);
  for (const auto& name : names) {
    out << name << "\n";
    for (const auto& r : parse_records(record_stream(streams, name))) {
      const char* tname = tag_name(r.tag);
      out << "  " << std::string(2 * r.level, ' ') << (tname ? tname : ("TAG_" + std::to_string(r.tag)).c_str())
          << " L" << r.level << " " << r.data.size() << ":";
      if (r.tag == kTagCtrlHeader && r.data.size() >= 4)
        out << " '" << char(r.data[3]) << char(r.data[2]) << char(r.data[1]) << char(r.data[0]) << "'";
      char hex[4];
      for (std::size_t i = 0; i < r.data.size() && i < max_bytes; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", r.data[i]);
        out << hex;
      }
      if (r.data.size() > max_bytes) out << " ...";
      out << "\n";
    }
  }
  for (const auto& [name, bytes] : streams)
    if (name != "DocInfo" && name.rfind("BodyText/", 0) != 0) out << name << " (" << bytes.size() << " bytes)\n";
}

}  // namespace plimora::hwp
