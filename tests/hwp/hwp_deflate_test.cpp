// Deflating in pieces: the pieces join into one raw deflate stream that inflates to the same
// bytes (with zlib and with the reader), whatever the size, and whichever thread made a piece.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "hwp/record.h"
#include "hwp/task_pool.h"
#include "hwp/writer_parts.h"
#include "hwp_fixture.h"

namespace plimora::hwp {
namespace {

// Text-like records with long repeats across piece boundaries, and a stretch of noise.
std::vector<uint8_t> sample(std::size_t n) {
  std::vector<uint8_t> b;
  b.reserve(n);
  uint32_t x = 7;
  const std::string phrase = "다음 식의 값을 구하시오. a over b + sqrt {x^2 +1} ";
  while (b.size() < n) {
    x = x * 1664525u + 1013904223u;
    if ((x >> 28) < 3) {
      for (int i = 0; i < 64 && b.size() < n; ++i) {
        x = x * 1664525u + 1013904223u;
        b.push_back(static_cast<uint8_t>(x >> 24));
      }
    } else {
      for (char c : phrase)
        if (b.size() < n) b.push_back(static_cast<uint8_t>(c));
    }
  }
  return b;
}

std::vector<uint8_t> deflate_in_pieces(const std::vector<uint8_t>& data, std::size_t piece_bytes) {
  std::vector<std::vector<uint8_t>> pieces(deflate_piece_count(data.size(), piece_bytes));
  // Made on several threads, last piece first, to show no piece depends on another's output.
  std::vector<std::thread> threads;
  for (std::size_t k = pieces.size(); k-- > 0;)
    threads.emplace_back([&, k] { pieces[k] = deflate_piece(data, k, 6, piece_bytes); });
  for (auto& t : threads) t.join();
  return join_pieces(pieces);
}

// Inflates with zlib in one call, as a reader that expects a single stream does; the stream
// must end exactly at the last byte.
std::vector<uint8_t> zlib_inflate(const std::vector<uint8_t>& in, std::size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

TEST(HwpDeflatePieces, JoinIntoOneStreamOfTheSameBytes) {
  constexpr std::size_t piece = 40000;
  const std::vector<std::size_t> sizes = {0, 1, 1000, piece - 1, piece, piece + 1, 3 * piece, 10 * piece + 17};
  for (const std::size_t n : sizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    const auto data = sample(n);
    const auto joined = deflate_in_pieces(data, piece);
    EXPECT_EQ(inflate_raw(joined), data);
    EXPECT_EQ(zlib_inflate(joined, n), data);
    // The same bytes whatever made them, and close to one stream's size.
    EXPECT_EQ(deflate_in_pieces(data, piece), joined);
    if (n > 2 * piece) {
      EXPECT_LT(joined.size(), deflate_raw(data).size() * 102 / 100) << "the pieces lost their dictionary";
    }
  }
}

TEST(HwpDeflatePieces, AStreamCutAtAPieceBoundaryIsRefused) {
  constexpr std::size_t piece = 40000;
  const auto data = sample(3 * piece);
  std::vector<std::vector<uint8_t>> pieces(3);
  for (std::size_t k = 0; k < 3; ++k) pieces[k] = deflate_piece(data, k, 6, piece);
  // The first two pieces end on a sync flush, not on the end of the stream.
  std::vector<std::vector<uint8_t>> first_two{pieces[0], pieces[1]};
  EXPECT_THROW(inflate_raw(join_pieces(first_two)), FormatError);
}

// Fed in parts of uneven sizes, the streaming deflater makes the bytes of the pieces made from
// the whole, with the dictionary carried across pieces smaller than the window too.
TEST(HwpDeflatePieces, StreamedPiecesAreTheSameBytes) {
  struct Case {
    std::size_t size;
    std::size_t piece;
    std::size_t workers;
  };
  const std::vector<Case> cases = {
      {0, 40000, 2},          {1, 40000, 0},           {39999, 40000, 3},  {40000, 40000, 3},
      {40001, 40000, 1},      {3 * 40000, 40000, 3},   {10 * 40000 + 17, 40000, 3},
      {200000, 10000, 2},     {200000, 10000, 0},      {1 << 20, 256 * 1024, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", piece " + std::to_string(c.piece) + ", workers " +
                 std::to_string(c.workers));
    const auto data = sample(c.size);
    const auto expected = deflate_in_pieces(data, c.piece);
    TaskPool pool(c.workers, 2);
    PieceDeflater deflater(pool, 6, c.piece);
    uint32_t x = 11;
    for (std::size_t at = 0; at < data.size();) {
      x = x * 1664525u + 1013904223u;
      const std::size_t part = std::min<std::size_t>(data.size() - at, (x >> 16) % 30000);
      deflater.write(data.data() + at, part);
      at += part;
    }
    deflater.finish();
    pool.wait();
    const auto streamed = deflater.take();
    EXPECT_EQ(streamed, expected);
    EXPECT_EQ(zlib_inflate(streamed, c.size), data);
  }
}

TEST(HwpTaskPool, RunsEveryJobAndRethrowsTheFirstError) {
  for (const std::size_t workers : {0u, 3u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    TaskPool pool(workers, 2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i)
      pool.submit([&ran, i] {
        ++ran;
        if (i == 20) throw std::runtime_error("job 20");
      });
    EXPECT_THROW(pool.wait(), std::runtime_error);
    EXPECT_EQ(ran.load(), 50);
    // The error is reported once; the pool goes on.
    pool.submit([&ran] { ++ran; });
    EXPECT_NO_THROW(pool.wait());
    EXPECT_EQ(ran.load(), 51);
  }
}

// A body long enough for many pieces, written by the writer and read back by our reader.
TEST(HwpDeflatePieces, ALongBodyReadsBack) {
  testing::FixtureOptions options;
  Document doc = testing::make_fixture(options);
  Paragraph model = doc.sections[0].paragraphs[0];
  for (int i = 0; i < 20000; ++i) doc.sections[0].paragraphs.push_back(model);
  const StreamList streams = serialise(doc);
  const auto body = std::find_if(streams.begin(), streams.end(),
                                 [](const auto& s) { return s.first == "BodyText/Section0"; });
  ASSERT_NE(body, streams.end());
  const auto raw = inflate_raw(body->second);
  ASSERT_GT(deflate_piece_count(raw.size()), 3u);
  const Document back = read_hwp_streams(StreamMap(streams.begin(), streams.end()));
  ASSERT_EQ(back.sections.size(), 1u);
  ASSERT_EQ(back.sections[0].paragraphs.size(), doc.sections[0].paragraphs.size());
  EXPECT_EQ(back.sections[0].paragraphs.back().text(), model.text());
  // The records handed over in parts as they are written are the records written whole.
  uint32_t id_whole = 0x10000001;
  uint32_t id_parts = 0x10000001;
  const auto whole = write_section(doc, doc.sections[0], id_whole);
  std::vector<uint8_t> joined;
  std::size_t parts = 0;
  write_section(doc, doc.sections[0], id_parts, [&](const uint8_t* data, std::size_t size) {
    joined.insert(joined.end(), data, data + size);
    ++parts;
  });
  EXPECT_GT(parts, 10u);
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(id_parts, id_whole);
  EXPECT_EQ(raw, whole);
}

}  // namespace
}  // namespace plimora::hwp
