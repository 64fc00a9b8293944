// Bin data streams: deflated only when that shrinks them, the item's flag saying which, and
// both kinds read back as they were embedded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hwp/deflate.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "hwp/record.h"
#include "hwp/writer_parts.h"
#include "hwp_fixture.h"
#include "tests/support/reference_samples.h"

namespace plimora::hwp {
namespace {

// Bytes that do not shrink (as the coded data of a JPEG photo), after a JPEG signature.
std::vector<uint8_t> noise_jpeg(std::size_t n) {
  std::vector<uint8_t> b{0xFF, 0xD8, 0xFF, 0xE0};
  uint32_t x = 12345;
  while (b.size() < n) {
    x = x * 1664525u + 1013904223u;
    b.push_back(static_cast<uint8_t>(x >> 24));
  }
  return b;
}

// A BMP-like run of repeating rows, which deflates well.
std::vector<uint8_t> flat_bmp(std::size_t n) {
  std::vector<uint8_t> b{'B', 'M'};
  while (b.size() < n) b.push_back(static_cast<uint8_t>(b.size() % 48 < 40 ? 0xFF : 0x10));
  return b;
}

StreamMap as_map(const StreamList& list) { return StreamMap(list.begin(), list.end()); }

// Compression flags of the BIN_DATA records, in order.
std::vector<int> doc_info_flags(const StreamMap& streams) {
  std::vector<int> flags;
  for (const Record& r : parse_records(inflate_raw(streams.at("DocInfo"))))
    if (r.tag == kTagBinData) flags.push_back(((r.data.at(0) | (r.data.at(1) << 8)) >> 4) & 3);
  return flags;
}

}  // namespace

// Every item that follows the document is a deflate stream; one that deflating would not
// shrink is only wrapped in stored blocks (5 bytes a block of up to 65535), so it costs no
// work and no room. An item flagged never to be compressed is kept as it is.
TEST(HwpBinData, StreamsAreDeflatedOnlyWhenThatShrinksThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string extension;
    uint8_t compress;     // the item's flag
    int written_flag;     // the flag in the file
    bool stored_as_is;    // the stream holds the bytes themselves
    bool in_stored_blocks;  // a deflate stream no longer than its stored blocks
  };
  const std::vector<Case> cases = {
      {"photo-like JPEG following the document", noise_jpeg(140000), u"jpg", 0, 0, false, true},
      {"small photo-like JPEG", noise_jpeg(700), u"jpg", 0, 0, false, true},
      {"flat image following the document", flat_bmp(40000), u"bmp", 0, 0, false, false},
      {"small flat image", flat_bmp(300), u"bmp", 0, 0, false, false},
      {"photo-like JPEG always compressed", noise_jpeg(40000), u"jpg", 1, 1, false, false},
      {"flat image never compressed", flat_bmp(40000), u"bmp", 2, 2, true, false},
  };
  Document doc = testing::make_fixture();
  const std::size_t first = doc.bin_data.size();
  for (const Case& c : cases) {
    BinData b;
    b.extension = c.extension;
    b.compress = c.compress;
    b.bytes = c.bytes;
    doc.add_bin_data(std::move(b));
  }
  const StreamMap streams = as_map(serialise(doc));
  const std::vector<int> flags = doc_info_flags(streams);
  ASSERT_EQ(flags.size(), doc.bin_data.size());
  const Document back = read_hwp_streams(streams);
  ASSERT_EQ(back.bin_data.size(), doc.bin_data.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const uint16_t id = static_cast<uint16_t>(first + i + 1);
    const std::vector<uint8_t>& stream = streams.at(bin_data_stream_name(id, c.extension));
    EXPECT_EQ(flags[first + i], c.written_flag) << c.what;
    EXPECT_EQ(c.stored_as_is ? stream : inflate_raw(stream), c.bytes) << c.what;
    if (c.in_stored_blocks) {
      EXPECT_LE(stream.size(), c.bytes.size() + 5 * (c.bytes.size() / 65535 + 1)) << c.what;
    } else if (!c.stored_as_is && c.extension == u"bmp") {
      EXPECT_LT(stream.size(), c.bytes.size() / 10) << c.what;  // a flat image deflates well
    }
    EXPECT_EQ(back.bin_data[first + i].bytes, c.bytes) << c.what;
    EXPECT_EQ(back.bin_data[first + i].compress, c.written_flag) << c.what;
  }
}

// Streams are deflated side by side; each item still lands under its own id.
TEST(HwpBinData, ManyItemsComeBackEachUnderItsId) {
  Document doc = testing::make_fixture();
  const std::size_t first = doc.bin_data.size();
  for (std::size_t i = 0; i < 60; ++i) {
    BinData b;
    b.extension = i % 3 ? u"jpg" : u"bmp";
    b.bytes = i % 3 ? noise_jpeg(1000 + 97 * i) : flat_bmp(1000 + 97 * i);
    doc.add_bin_data(std::move(b));
  }
  const StreamList list = serialise(doc);
  // The same bytes every time (the summary carries the time of saving).
  const StreamList again = serialise(doc);
  ASSERT_EQ(list.size(), again.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].first != "\005HwpSummaryInformation") {
      EXPECT_EQ(list[i], again[i]) << list[i].first;
    }
  const Document back = read_hwp_streams(as_map(list));
  ASSERT_EQ(back.bin_data.size(), doc.bin_data.size());
  for (std::size_t i = first; i < doc.bin_data.size(); ++i) {
    EXPECT_EQ(back.bin_data[i].bytes, doc.bin_data[i].bytes) << i;
    EXPECT_EQ(back.bin_data[i].compress, 0) << i;
  }
}

TEST(HwpBinData, AnUncompressedDocumentStoresEveryItemAsItIs) {
  Document doc = testing::make_fixture();
  doc.header.compressed = false;
  BinData b;
  b.extension = u"bmp";
  b.bytes = flat_bmp(20000);
  const uint16_t id = doc.add_bin_data(b);
  const StreamMap streams = as_map(serialise(doc));
  EXPECT_EQ(streams.at(bin_data_stream_name(id, u"bmp")), b.bytes);
  EXPECT_EQ(read_hwp_streams(streams).bin_data.at(id - 1u).bytes, b.bytes);
}

// The genuine document's JPEGs (flag 0, deflated with the document) come back the same after
// a save, whichever way each is stored.
TEST(HwpBinData, GenuinePicturesSurviveASave) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const auto path = ::plimora::testing::hwp_sample("sample-5017-pics.hwp");
  const Document genuine = read_hwp(path.string());
  ASSERT_FALSE(genuine.bin_data.empty());
  for (const BinData& b : genuine.bin_data) EXPECT_EQ(b.compress, 0);
  const Document back = read_hwp_streams(as_map(serialise(genuine)));
  ASSERT_EQ(back.bin_data.size(), genuine.bin_data.size());
  for (std::size_t i = 0; i < genuine.bin_data.size(); ++i) {
    EXPECT_EQ(back.bin_data[i].bytes, genuine.bin_data[i].bytes) << i;
    EXPECT_EQ(back.bin_data[i].extension, genuine.bin_data[i].extension) << i;
  }
}

}  // namespace plimora::hwp
