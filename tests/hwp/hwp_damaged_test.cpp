// Damaged files never crash the reader: every cut and every flipped byte either reads or
// fails with a FormatError.
#include <gtest/gtest.h>

#include <random>

#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "tests/hwp/hwp_fixture.h"

namespace plimora::hwp {
namespace {

StreamMap uncompressed_fixture() {
  Document doc = testing::make_fixture();
  doc.header.compressed = false;
  StreamMap out;
  for (auto& [name, bytes] : serialise(doc)) out[name] = bytes;
  return out;
}

// Reads and reports whether it succeeded; any exception other than FormatError fails the test.
bool reads(const StreamMap& streams) {
  try {
    (void)read_hwp_streams(streams);
    return true;
  } catch (const FormatError&) {
    return false;
  }
}

TEST(HwpDamaged, CutsAndFlippedBytesFailCleanly) {
  const StreamMap good = uncompressed_fixture();
  ASSERT_TRUE(reads(good));
  std::mt19937 rng(12345);
  for (const char* name : {"DocInfo", "BodyText/Section0", "\005HwpSummaryInformation"}) {
    SCOPED_TRACE(name);
    const auto& original = good.at(name);
    int failures = 0;
    for (std::size_t cut = 0; cut < original.size(); cut += 7) {
      StreamMap bad = good;
      bad[name].resize(cut);
      failures += reads(bad) ? 0 : 1;
    }
    // The summary is optional: damage there never stops the document from opening.
    if (std::string(name) == "\005HwpSummaryInformation") EXPECT_EQ(failures, 0);
    else EXPECT_GT(failures, 0);
    for (int i = 0; i < 400; ++i) {
      StreamMap bad = good;
      auto& bytes = bad[name];
      for (int k = 0; k < 3; ++k) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      (void)reads(bad);
    }
  }
}

TEST(HwpDamaged, BrokenCompressionIsAFormatError) {
  StreamMap streams;
  for (auto& [name, bytes] : serialise(testing::make_fixture())) streams[name] = bytes;
  auto& body = streams["BodyText/Section0"];
  body.resize(body.size() / 3);
  EXPECT_THROW(read_hwp_streams(streams), FormatError);
  EXPECT_THROW(inflate_raw({0xFF, 0xFF, 0xFF}), FormatError);
}

}  // namespace
}  // namespace plimora::hwp
