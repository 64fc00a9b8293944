#include "hwp/hwp_reader.h"

#include <cstring>

#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/reader_parts.h"

namespace plimora::hwp {

std::vector<RecordNode> build_record_tree(std::vector<Record> records) {
  std::vector<RecordNode> roots;
  // Path of the open nodes, as indexes from the roots down.
  std::vector<RecordNode*> open;
  for (auto& r : records) {
    while (!open.empty() && open.back()->record.level >= r.level) open.pop_back();
    std::vector<RecordNode>& siblings = open.empty() ? roots : open.back()->children;
    siblings.push_back(RecordNode{std::move(r), {}});
    open.push_back(&siblings.back());
  }
  return roots;
}

Document read_hwp_streams(const StreamMap& streams) {
  auto header = streams.find("FileHeader");
  if (header == streams.end() || header->second.size() < 40 ||
      std::memcmp(header->second.data(), "HWP Document File", 17) != 0)
    throw FormatError("not an HWP document (no file header)");
  const auto& h = header->second;
  Document doc;
  doc.sections.clear();
  doc.header.version = static_cast<uint32_t>(h[32]) | (static_cast<uint32_t>(h[33]) << 8) |
                       (static_cast<uint32_t>(h[34]) << 16) | (static_cast<uint32_t>(h[35]) << 24);
  const uint32_t flags = static_cast<uint32_t>(h[36]) | (static_cast<uint32_t>(h[37]) << 8);
  if ((doc.header.version >> 24) != 5) throw FormatError("unsupported HWP version");
  if (flags & 0x2) throw FormatError("the document is password protected");
  if (flags & 0x4) throw FormatError("distribution documents are not supported");
  doc.header.compressed = (flags & 1) != 0;
  auto unpack = [&](const std::string& name) {
    auto it = streams.find(name);
    if (it == streams.end()) throw FormatError("missing stream " + name);
    return doc.header.compressed ? inflate_raw(it->second) : it->second;
  };

  read_doc_info(parse_records(unpack("DocInfo")), streams, doc.header.compressed, doc);
  for (int i = 0;; ++i) {
    const std::string name = "BodyText/Section" + std::to_string(i);
    if (streams.find(name) == streams.end()) break;
    try {
      doc.sections.push_back(read_section(build_record_tree(parse_records(unpack(name)))));
    } catch (const FormatError& e) {
      throw FormatError(name + ": " + e.what());
    }
  }
  if (doc.sections.empty()) throw FormatError("the document has no body text");
  auto summary = streams.find("\005HwpSummaryInformation");
  if (summary != streams.end()) read_summary_information(summary->second, doc.summary);
  return doc;
}

Document read_hwp(const std::string& path) { return read_hwp_streams(read_compound_file(path)); }

}  // namespace plimora::hwp
