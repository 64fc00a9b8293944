// An independent reader, @ohah/hwpjs from npm, parses what our writer writes and finds its
// text, table (cells, merge, rules), picture, endnote, columns and breaks. (Its published version cannot read equation
// records, so the fixture leaves equations out here; the layout test covers them.) The hwp.js
// viewer shows why pictures that do not deflate still go into a deflate stream.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "tests/automation/docmodel_hwpjs.h"
#include "tests/support/reference_samples.h"
#include "tests/hwp/hwp_fixture.h"
#include "tests/hwp/npm_reader.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

// Empty when the reader is available, else why not.
std::string missing_reader() { return npm_reader::missing("@ohah/hwpjs"); }

nlohmann::json hwpjs_read(const fs::path& file) { return npm_reader::read("hwpjs_check.js", file); }

TEST(HwpIndependentReader, HwpjsReadsOurDocument) {
  if (const std::string why = missing_reader(); !why.empty()) GTEST_SKIP() << why;

  const fs::path dir = fs::path(PLIMORA_BINARY_DIR) / "hwp_hwpjs";
  fs::create_directories(dir);
  const fs::path file = dir / "fixture.hwp";
  testing::FixtureOptions options;
  options.equations = false;
  write_hwp(testing::make_fixture(options), file.string());

  nlohmann::json found = hwpjs_read(file);
  const std::string out = found.dump();
  // Text of the body paragraphs (controls left out, the line break dropped), and breaks.
  const auto& paras = found["paragraphs"];
  ASSERT_EQ(paras.size(), 8u) << out;
  EXPECT_EQ(paras[0]["text"], "1. 다음 식을 계산하시오.");
  EXPECT_EQ(paras[1]["text"], "문제");
  EXPECT_EQ(paras[2]["text"], "값은  이다.둘째 줄");
  EXPECT_EQ(paras[5]["text"], "정답");
  EXPECT_EQ(paras[6]["breaks"], nlohmann::json::array({"column"}));
  EXPECT_EQ(paras[7]["breaks"], nlohmann::json::array({"page"}));

  EXPECT_EQ(found["columns"], nlohmann::json::array({2}));

  // The table: five cells, the first spanning two columns; the last with rules only on top
  // and bottom.
  ASSERT_EQ(found["tables"].size(), 1u);
  const auto& cells = found["tables"][0];
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0]["col_span"], 2);
  EXPECT_EQ(cells[0]["text"], "머리");
  EXPECT_EQ(cells[3]["row"], 1);
  EXPECT_EQ(cells[3]["col"], 1);
  EXPECT_EQ(cells[3]["text"], "나");
  const int last_fill = cells[4]["border_fill"];
  ASSERT_GE(last_fill, 1);
  ASSERT_LE(last_fill, static_cast<int>(found["border_fills"].size()));
  EXPECT_EQ(found["border_fills"][last_fill - 1], nlohmann::json::array({0, 0, 1, 1}));
  EXPECT_EQ(found["border_fills"][static_cast<int>(cells[0]["border_fill"]) - 1],
            nlohmann::json::array({1, 1, 1, 1}));

  // The picture, 40 x 30 mm, and its image bytes.
  ASSERT_EQ(found["pictures"].size(), 1u);
  EXPECT_EQ(found["pictures"][0]["width"], mm_to_units(40));
  EXPECT_EQ(found["pictures"][0]["height"], mm_to_units(30));
  ASSERT_EQ(found["images"].size(), 1u);
  std::string hex;
  char byte[3];
  for (uint8_t b : testing::tiny_png()) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  EXPECT_EQ(found["images"][0]["hex"], hex);

  EXPECT_EQ(found["endnotes"], nlohmann::json::array({" 풀이: 3"}));
}

// A picture that deflating would not shrink is kept in stored deflate blocks; hwpjs reads its
// bytes back, as it does the deflated ones.
TEST(HwpIndependentReader, HwpjsReadsPicturesStoredAsTheyAre) {
  if (const std::string why = missing_reader(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = fs::path(PLIMORA_BINARY_DIR) / "hwp_hwpjs";
  fs::create_directories(dir);
  const fs::path file = dir / "stored_picture.hwp";
  testing::FixtureOptions options;
  options.equations = false;
  Document doc = testing::make_fixture(options);
  BinData noise;
  noise.extension = u"jpg";
  noise.bytes = {0xFF, 0xD8, 0xFF, 0xE0};
  uint32_t x = 7;
  while (noise.bytes.size() < 6000) {
    x = x * 1664525u + 1013904223u;
    noise.bytes.push_back(static_cast<uint8_t>(x >> 24));
  }
  doc.add_bin_data(noise);
  write_hwp(doc, file.string());

  nlohmann::json found = hwpjs_read(file);
  auto hex_of = [](const std::vector<uint8_t>& bytes) {
    std::string hex;
    char byte[3];
    for (uint8_t b : bytes) {
      std::snprintf(byte, sizeof byte, "%02x", b);
      hex += byte;
    }
    return hex;
  };
  std::vector<std::string> images;
  for (const auto& image : found["images"]) images.push_back(image["hex"]);
  ASSERT_EQ(images.size(), 2u) << found.dump();
  EXPECT_EQ(images[0], hex_of(testing::tiny_png()));
  EXPECT_EQ(images[1], hex_of(noise.bytes));
}

// A body long enough to be deflated in many pieces is one stream to hwpjs: every paragraph,
// the last one whole.
TEST(HwpIndependentReader, HwpjsReadsALongBodyDeflatedInPieces) {
  if (const std::string why = missing_reader(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = fs::path(PLIMORA_BINARY_DIR) / "hwp_hwpjs";
  fs::create_directories(dir);
  const fs::path file = dir / "long_body.hwp";
  testing::FixtureOptions options;
  options.equations = false;
  Document doc = testing::make_fixture(options);
  auto& paras = doc.sections[0].paragraphs;
  const std::size_t before = paras.size();
  Paragraph line = paras[0];
  const std::size_t added = 20000;
  for (std::size_t i = 0; i < added; ++i) paras.push_back(line);
  Element mark;
  mark.code = u'!';
  paras.back().content.push_back(mark);
  write_hwp(doc, file.string());

  nlohmann::json found = hwpjs_read(file);
  ASSERT_EQ(found["paragraphs"].size(), before + added) << found.dump().substr(0, 300);
  EXPECT_EQ(found["paragraphs"].back()["text"], "1. 다음 식을 계산하시오.!");
}

// The hwp.js viewer inflates every picture whatever its flag: a genuine document whose picture
// is stored without deflate (flag "never", as the word processor wrote it) makes it give up,
// and the same document draws once that picture follows the document's compression, which
// our writer then keeps in stored deflate blocks.
TEST(HwpIndependentReader, HwpJsViewerGivesUpOnAPictureStoredWithoutDeflate) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const fs::path genuine = ::plimora::testing::hwp_sample("latex.hwp");
  Document doc = read_hwp(genuine.string());
  ASSERT_EQ(doc.bin_data.size(), 1u);
  ASSERT_EQ(doc.bin_data[0].compress, 2);
  const nlohmann::json as_saved = docmodel_hwpjs::render_with_hwp_js(genuine.string());
  if (as_saved.is_null()) GTEST_SKIP() << "hwp.js, node or chromium is not installed (scripts/setup installs them)";
  EXPECT_TRUE(as_saved.contains("error")) << as_saved.dump().substr(0, 300);

  doc.bin_data[0].compress = 0;
  const fs::path dir = fs::path(PLIMORA_BINARY_DIR) / "hwp_hwpjs";
  fs::create_directories(dir);
  const fs::path file = dir / "latex_picture_deflated.hwp";
  write_hwp(doc, file.string());
  const nlohmann::json resaved = docmodel_hwpjs::render_with_hwp_js(file.string());
  ASSERT_FALSE(resaved.contains("error")) << resaved["error"];
  EXPECT_NE(resaved.value("text", "").find("3.\n(1) "), std::string::npos) << resaved.value("text", "");
  EXPECT_EQ(resaved.value("pictures", 0), 1);
  EXPECT_EQ(read_hwp(file.string()).bin_data.at(0).content(), doc.bin_data[0].content());
}

TEST(HwpIndependentReader, HwpjsReadsTheTemplatesPageAndColumns) {
  if (const std::string why = missing_reader(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* file;
    int width, height;
    const char* direction;
    int columns;
  };
  const Case cases[] = {
      {"a4_1단_세로.hwp", 59528, 84188, "vertical", 1},
      {"a4_2단_가로.hwp", 59528, 84188, "horizontal", 2},
      {"b4_4단_가로.hwp", 72850, 103181, "horizontal", 4},
      {"b4_3단_세로.hwp", 72850, 103181, "vertical", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    nlohmann::json found = hwpjs_read(fs::path(PLIMORA_TEMPLATE_DIR) / fs::u8path(c.file));
    ASSERT_EQ(found["pages"].size(), 1u) << found.dump();
    EXPECT_EQ(found["pages"][0]["width"], c.width);
    EXPECT_EQ(found["pages"][0]["height"], c.height);
    EXPECT_EQ(found["pages"][0]["direction"], c.direction);
    EXPECT_EQ(found["columns"], nlohmann::json::array({c.columns}));
  }
}

}  // namespace
}  // namespace plimora::hwp
