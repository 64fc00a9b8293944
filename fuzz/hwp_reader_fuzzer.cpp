// The HWP reader. The first byte picks the form: a whole compound file, or one stream of a
// document of our own writer replaced by the input (the sample stored uncompressed, so that the record
// readers see the bytes as they are).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hwp/compound_file.h"
#include "hwp/default_document.h"
#include "hwp/hwp_writer.h"
#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"

using namespace plimora::hwp;

namespace {

StreamMap& sample() {
  static StreamMap streams = [] {
    StreamMap s;
    try {
      const std::string path = "/tmp/plimora-fuzz-sample.hwp";
      write_hwp(make_default_document(), path);
      s = read_compound_file(path);
      auto& header = s.at("FileHeader");
      if (header.size() > 36 && (header[36] & 1)) {
        header[36] &= static_cast<uint8_t>(~1u);
        for (auto& [name, bytes] : s)
          if (name == "DocInfo" || name.rfind("BodyText/", 0) == 0) bytes = inflate_raw(bytes);
      }
    } catch (const std::exception&) {
    }
    return s;
  }();
  return streams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 131072) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  try {
    if (data[0] & 1) {
      StreamMap streams = sample();
      if (streams.empty()) return 0;
      auto it = streams.begin();
      std::advance(it, (data[0] >> 1) % streams.size());
      it->second = bytes;
      (void)read_hwp_streams(streams);
    } else {
      (void)read_hwp_streams(read_compound_bytes(bytes));
    }
  } catch (const FormatError&) {
  }
  return 0;
}
