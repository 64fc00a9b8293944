#include "hwp/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "hwp/format_error.h"
#include "hwp/task_pool.h"

namespace plimora::hwp {

namespace {
// Deflates size bytes; `dictionary` (up to 32 KB) is the data just before them in the stream.
// A piece that does not end the stream ends on a sync flush, at a byte boundary.
std::vector<uint8_t> deflate_bytes(const uint8_t* data, std::size_t size, int level, const uint8_t* dictionary = nullptr,
                                   std::size_t dictionary_size = 0, bool last = true) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw FormatError("deflate could not start");
  if (dictionary_size > 0 &&
      deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionary_size)) != Z_OK) {
    deflateEnd(&z);
    throw FormatError("deflate could not start");
  }
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const std::size_t produced = out.size() - z.avail_out;
  const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  deflateEnd(&z);
  if (!done) throw FormatError("deflate failed");
  out.resize(produced);
  out.shrink_to_fit();  // the bound is about the input's size; keep only what was made
  return out;
}

constexpr std::size_t kWindow = 32 * 1024;
}  // namespace

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level) {
  return deflate_bytes(data.data(), data.size(), level);
}

std::size_t deflate_piece_count(std::size_t size, std::size_t piece_bytes) {
  return size == 0 ? 1 : (size + piece_bytes - 1) / piece_bytes;
}

std::vector<uint8_t> deflate_piece(const std::vector<uint8_t>& data, std::size_t piece, int level,
                                   std::size_t piece_bytes) {
  const std::size_t from = std::min(data.size(), piece * piece_bytes);
  const std::size_t to = std::min(data.size(), from + piece_bytes);
  const std::size_t window = std::min(from, kWindow);
  const bool last = piece + 1 >= deflate_piece_count(data.size(), piece_bytes);
  return deflate_bytes(data.data() + from, to - from, level, data.data() + from - window, window, last);
}

std::vector<uint8_t> join_pieces(std::vector<std::vector<uint8_t>>& pieces) {
  if (pieces.size() == 1) return std::move(pieces.front());
  std::size_t total = 0;
  for (const auto& p : pieces) total += p.size();
  std::vector<uint8_t> out;
  out.reserve(total);
  for (auto& p : pieces) {
    out.insert(out.end(), p.begin(), p.end());
    std::vector<uint8_t>().swap(p);
  }
  return out;
}

PieceDeflater::PieceDeflater(TaskPool& pool, int level, std::size_t piece_bytes)
    : pool_(pool), level_(level), piece_bytes_(std::max<std::size_t>(1, piece_bytes)) {}

void PieceDeflater::write(const uint8_t* data, std::size_t size) {
  if (finished_) throw FormatError("deflate stream written after its end");
  while (size > 0) {
    if (open_.size() == piece_bytes_) send(false);  // more follows, so this piece is not the last
    if (open_.capacity() < piece_bytes_) open_.reserve(piece_bytes_);
    const std::size_t n = std::min(size, piece_bytes_ - open_.size());
    open_.insert(open_.end(), data, data + n);
    data += n;
    size -= n;
  }
}

void PieceDeflater::finish() {
  if (finished_) return;
  send(true);
  finished_ = true;
}

void PieceDeflater::send(bool last) {
  auto dictionary = std::make_shared<std::vector<uint8_t>>(std::move(window_));
  auto input = std::make_shared<std::vector<uint8_t>>(std::move(open_));
  // The next piece's dictionary: the last 32 KB of the data so far.
  window_.clear();
  if (input->size() < kWindow) {
    const std::size_t keep = std::min(dictionary->size(), kWindow - input->size());
    window_.assign(dictionary->end() - static_cast<std::ptrdiff_t>(keep), dictionary->end());
  }
  const std::size_t tail = std::min(input->size(), kWindow);
  window_.insert(window_.end(), input->end() - static_cast<std::ptrdiff_t>(tail), input->end());
  open_ = std::vector<uint8_t>();

  pieces_.emplace_back();
  std::vector<uint8_t>* slot = &pieces_.back();
  const int level = level_;
  pool_.submit([slot, dictionary, input, level, last] {
    *slot = deflate_bytes(input->data(), input->size(), level, dictionary->data(), dictionary->size(), last);
  });
}

std::vector<uint8_t> PieceDeflater::take() {
  if (!finished_) throw FormatError("deflate stream taken before its end");
  std::vector<std::vector<uint8_t>> pieces;
  pieces.reserve(pieces_.size());
  for (auto& p : pieces_) pieces.push_back(std::move(p));
  pieces_.clear();
  return join_pieces(pieces);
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
