#include "hwp/deflate.h"

#include <zlib.h>

#include <algorithm>

#include "hwp/format_error.h"

namespace plimora::hwp {

namespace {
std::vector<uint8_t> deflate_bytes(const uint8_t* data, std::size_t size, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw FormatError("deflate could not start");
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw FormatError("deflate failed");
  out.resize(produced);
  return out;
}
}  // namespace

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level) {
  return deflate_bytes(data.data(), data.size(), level);
}

bool worth_deflating(const std::vector<uint8_t>& data) {
  constexpr std::size_t kSample = 2048;
  const std::size_t n = std::min(data.size(), kSample);
  const std::size_t from = (data.size() - n) / 2;
  return deflate_bytes(data.data() + from, n, 1).size() * 16 < n * 15;
}

std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw FormatError("inflate could not start");
  std::vector<uint8_t> out;
  std::vector<uint8_t> chunk(1 << 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw FormatError("compressed stream is damaged");
    }
    out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw FormatError("compressed stream ends early");
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace plimora::hwp
