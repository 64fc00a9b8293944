#include "hwp/bytes.h"
#include "hwp/reader_parts.h"

namespace plimora::hwp {

void read_summary_information(const std::vector<uint8_t>& bytes, DocSummary& summary) {
  constexpr uint32_t kVtLpstr = 0x1E, kVtLpwstr = 0x1F;
  try {
    ByteReader header(bytes);
    header.skip(2 + 2 + 4 + 16);
    if (header.u32() < 1) return;
    header.skip(16);
    const uint32_t section_offset = header.u32();
    if (section_offset >= bytes.size()) return;
    ByteReader section(bytes.data() + section_offset, bytes.size() - section_offset);
    section.u32();
    const uint32_t count = section.u32();
    for (uint32_t i = 0; i < count && i < 256; ++i) {
      const uint32_t id = section.u32();
      const uint32_t offset = section.u32();
      if (offset >= bytes.size() - section_offset) continue;
      ByteReader value(bytes.data() + section_offset + offset, bytes.size() - section_offset - offset);
      const uint32_t type = value.u32();
      std::u16string text;
      if (type == kVtLpwstr) {
        const uint32_t n = value.u32();
        if (n > value.remaining() / 2) continue;
        text = value.wchars(n);
      } else if (type == kVtLpstr) {
        const uint32_t n = value.u32();
        if (n > value.remaining()) continue;
        for (uint8_t b : value.bytes(n)) text.push_back(b);  // ASCII names; other bytes are kept as they are
      } else {
        continue;
      }
      while (!text.empty() && text.back() == 0) text.pop_back();
      switch (id) {
        case 2: summary.title = text; break;
        case 3: summary.subject = text; break;
        case 4: summary.author = text; break;
        case 5: summary.keywords = text; break;
        case 6: summary.comments = text; break;
        case 8: summary.last_author = text; break;
        default: break;
      }
    }
  } catch (const FormatError&) {
    // A damaged summary leaves the fields read so far; the document itself is unaffected.
  }
}

}  // namespace plimora::hwp
