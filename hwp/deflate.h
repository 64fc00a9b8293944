// Raw deflate (no zlib header), the compression of HWP streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace plimora::hwp {

std::vector<uint8_t> deflate_raw(const std::vector<uint8_t>& data, int level = 6);

// A long stream deflated as independent pieces that join into one raw deflate stream: each
// piece is primed with the 32 KB of data before it and ends on a sync flush, only the last one
// ends the stream. The pieces can be made on several threads; the output depends only on the
// data, the level and the piece size.
inline constexpr std::size_t kDeflatePieceBytes = 256 * 1024;
std::size_t deflate_piece_count(std::size_t size, std::size_t piece_bytes = kDeflatePieceBytes);
std::vector<uint8_t> deflate_piece(const std::vector<uint8_t>& data, std::size_t piece, int level = 6,
                                   std::size_t piece_bytes = kDeflatePieceBytes);
// The pieces joined, in order.
std::vector<uint8_t> join_pieces(std::vector<std::vector<uint8_t>>& pieces);

class TaskPool;

// Deflates a stream handed over a part at a time into the bytes deflate_piece makes of the
// whole: each full piece goes to the pool once the data after it begins. Only the open piece,
// the 32 KB before it and the deflated pieces are held.
class PieceDeflater {
 public:
  explicit PieceDeflater(TaskPool& pool, int level = 6, std::size_t piece_bytes = kDeflatePieceBytes);
  void write(const uint8_t* data, std::size_t size);
  // Hands over the last piece, which ends the stream.
  void finish();
  // Once the pool has run every job (TaskPool::wait): the pieces joined.
  std::vector<uint8_t> take();

 private:
  void send(bool last);

  TaskPool& pool_;
  int level_;
  std::size_t piece_bytes_;
  std::vector<uint8_t> window_;  // the data just before open_, up to 32 KB
  std::vector<uint8_t> open_;
  std::deque<std::vector<uint8_t>> pieces_;  // a deque: jobs keep pointers to their slots
  bool finished_ = false;
};

// Whether deflating `data` pays: a piece from its middle, deflated fast, must shrink by at
// least a sixteenth. Data compressed already (JPEG, PNG, ...) does not.
bool worth_deflating(const std::vector<uint8_t>& data);
// Throws FormatError when the data is not a complete raw deflate stream.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& data);

}  // namespace plimora::hwp
