#include "automation/hwp/hwp_writer.h"

#include <ctime>
#include <cstring>

#include "automation/hwp/bytes.h"
#include "automation/hwp/compound_file.h"
#include "automation/hwp/deflate.h"
#include "automation/hwp/writer_parts.h"

namespace plimora::hwp {

StreamList serialise(const Document& doc) {
  StreamList streams;
  const bool compressed = doc.header.compressed;
  auto pack = [&](std::vector<uint8_t> bytes) { return compressed ? deflate_raw(bytes) : bytes; };

  ByteWriter header;
  const char signature[] = "HWP Document File";
  header.bytes(reinterpret_cast<const uint8_t*>(signature), std::strlen(signature));
  header.zeros(32 - std::strlen(signature));
  header.u32(doc.header.version);
  header.u32(compressed ? 1u : 0u);
  header.u32(0);
  header.u32(4);
  header.zeros(256 - header.size());
  streams.emplace_back("FileHeader", header.take());

  // Bin data streams first: an item that follows the document is stored as it is when
  // deflating would not shrink it, and DocInfo then says so in its flag.
  std::vector<uint8_t> bin_compress(doc.bin_data.size());
  StreamList bin_streams;
  for (std::size_t i = 0; i < doc.bin_data.size(); ++i) {
    const BinData& b = doc.bin_data[i];
    bin_compress[i] = b.compress;
    if (b.kind == BinDataKind::Link) continue;
    if (b.compress == 0 && compressed && !worth_deflating(b.bytes)) bin_compress[i] = 2;
    const bool deflate = bin_compress[i] == 1 || (bin_compress[i] == 0 && compressed);
    bin_streams.emplace_back(bin_data_stream_name(static_cast<uint16_t>(i + 1), b.extension),
                             deflate ? deflate_raw(b.bytes) : b.bytes);
  }

  streams.emplace_back("DocInfo", pack(write_doc_info(doc, bin_compress)));
  uint32_t next_instance_id = 0x10000001;
  // A file needs at least one section; an empty document gets one empty paragraph.
  const std::vector<Section> fallback(doc.sections.empty() ? 1 : 0);
  const std::vector<Section>& sections = doc.sections.empty() ? fallback : doc.sections;
  for (std::size_t i = 0; i < sections.size(); ++i)
    streams.emplace_back("BodyText/Section" + std::to_string(i),
                         pack(write_section(doc, sections[i], next_instance_id)));
  for (auto& s : bin_streams) streams.emplace_back(std::move(s.first), std::move(s.second));
  streams.emplace_back("\005HwpSummaryInformation",
                       write_summary_information(doc.summary, static_cast<long long>(std::time(nullptr))));
  streams.emplace_back("PrvText", write_preview_text(doc));
  return streams;
}

void write_hwp(const Document& doc, const std::string& path) { write_compound_file(path, serialise(doc)); }

}  // namespace plimora::hwp
