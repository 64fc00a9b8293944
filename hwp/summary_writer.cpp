#include <cstdio>

#include "hwp/bytes.h"
#include "hwp/writer_parts.h"

namespace plimora::hwp {
namespace {

// The property set id the word processor gives its summary stream.
constexpr uint8_t kHwpSummaryFmtId[16] = {0x60, 0xB6, 0xA2, 0x9F, 0x61, 0x10, 0xD4, 0x11,
                                          0xB4, 0xC6, 0x00, 0x60, 0x97, 0xC0, 0x9D, 0x8C};
constexpr uint16_t kVtI4 = 0x03, kVtLpwstr = 0x1F, kVtFiletime = 0x40;

struct Property {
  uint32_t id;
  std::vector<uint8_t> value;  // type and value, padded to 4 bytes
};

Property text(uint32_t id, const std::u16string& s) {
  ByteWriter w;
  w.u32(kVtLpwstr);
  w.u32(static_cast<uint32_t>(s.size() + 1));
  w.wchars(s);
  w.u16(0);
  while (w.size() % 4) w.u8(0);
  return {id, w.take()};
}

Property filetime(uint32_t id, long long unix_time) {
  ByteWriter w;
  w.u32(kVtFiletime);
  const unsigned long long ft = (static_cast<unsigned long long>(unix_time) + 11644473600ULL) * 10000000ULL;
  w.u32(static_cast<uint32_t>(ft));
  w.u32(static_cast<uint32_t>(ft >> 32));
  return {id, w.take()};
}

Property int4(uint32_t id, int32_t v) {
  ByteWriter w;
  w.u32(kVtI4);
  w.i32(v);
  return {id, w.take()};
}

}  // namespace

std::vector<uint8_t> write_summary_information(const DocSummary& s, long long unix_time) {
  const std::vector<Property> props = {
      text(2, s.title),   text(3, s.subject),      text(4, s.author),          text(5, s.keywords),
      text(6, s.comments), text(8, s.last_author), filetime(12, unix_time), filetime(13, unix_time),
      int4(14, 1),
  };
  ByteWriter section;
  std::size_t size = 8 + 8 * props.size();
  for (const auto& p : props) size += p.value.size();
  section.u32(static_cast<uint32_t>(size));
  section.u32(static_cast<uint32_t>(props.size()));
  uint32_t offset = static_cast<uint32_t>(8 + 8 * props.size());
  for (const auto& p : props) {
    section.u32(p.id);
    section.u32(offset);
    offset += static_cast<uint32_t>(p.value.size());
  }
  for (const auto& p : props) section.bytes(p.value);

  ByteWriter w;
  w.u16(0xFFFE);
  w.u16(0);
  w.u32(0x00020206);
  w.bytes(kHwpSummaryFmtId, 16);
  w.u32(1);
  w.bytes(kHwpSummaryFmtId, 16);
  w.u32(48);
  w.bytes(section.data());
  return w.take();
}

std::u16string preview_text(const Document& doc) {
  constexpr std::size_t kLimit = 1024;
  std::u16string out = doc.preview_text;
  if (out.empty()) {
    for (const auto& section : doc.sections) {
      for (const auto& p : section.paragraphs) {
        out += p.text();
        out += u"\r\n";
        if (out.size() >= kLimit) break;
      }
    }
  }
  if (out.size() > kLimit) out.resize(kLimit);
  return out;
}

std::vector<uint8_t> write_preview_text(const Document& doc) {
  ByteWriter w;
  w.wchars(preview_text(doc));
  return w.take();
}

std::string bin_data_stream_name(uint16_t id, const std::u16string& extension) {
  char name[16];
  std::snprintf(name, sizeof name, "BIN%04X", id);
  std::string ext;
  for (char16_t c : extension) ext.push_back(c < 128 ? static_cast<char>(c) : '_');
  return std::string("BinData/") + name + (ext.empty() ? "" : "." + ext);
}

}  // namespace plimora::hwp
