// An independent reader, @ssabrojs/hwpxjs from npm, opens our HWPX packages and extracts their
// text. It trims every run's text and reads a run whose whole text looks like a number (the
// bold "1.") as a number and leaves it out; the lines are compared with that in mind.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "hwp/hwpx_writer.h"
#include "hwp/hwpx_xml.h"
#include "hwp/templates.h"
#include "tests/hwp/hwp_fixture.h"
#include "tests/hwp/npm_reader.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

// Empty when the reader is available, else why not.
std::string missing_reader() { return npm_reader::missing("@ssabrojs/hwpxjs"); }

nlohmann::json hwpxjs_read(const fs::path& file) { return npm_reader::read("hwpxjs_check.mjs", file); }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

TEST(HwpxIndependentReader, HwpxjsExtractsTheTextOfOurPackage) {
  if (const std::string why = missing_reader(); !why.empty()) GTEST_SKIP() << why;
  const fs::path dir = fs::path(PLIMORA_BINARY_DIR) / "hwpx_hwpxjs";
  fs::create_directories(dir);
  const fs::path file = dir / "fixture.hwpx";
  Document doc = testing::make_fixture();
  doc.summary.title = u"수학 시험지";
  write_hwpx(doc, file.string());

  const nlohmann::json found = hwpxjs_read(file);
  ASSERT_TRUE(found.contains("text")) << found.dump();
  const auto got = lines(found["text"].get<std::string>());
  const auto& paras = doc.sections.front().paragraphs;
  // One line per body paragraph, in order; the first line is the document's first text line
  // without its bold number.
  ASSERT_EQ(got.size(), paras.size()) << found.dump();
  EXPECT_EQ(hwpx::utf8(paras[0].text()), "1. 다음 식을 계산하시오.");
  EXPECT_EQ(got[0], "다음 식을 계산하시오.");
  EXPECT_EQ(got[1], "문제");
  // Text on both sides of an equation, and after a line break, is found.
  EXPECT_EQ(got[2], "값은이다.둘째 줄");
  EXPECT_EQ(got[6], "둘째 단");
  EXPECT_EQ(got[7], "다음 쪽");
  EXPECT_EQ(found["info"]["metadata"]["title"], "수학 시험지");
}

// Every template opens in it: the text is one empty paragraph, the title ours.
TEST(HwpxIndependentReader, HwpxjsOpensTheTemplates) {
  if (const std::string why = missing_reader(); !why.empty()) GTEST_SKIP() << why;
  for (const auto& spec : all_templates()) {
    const fs::path path = fs::path(PLIMORA_TEMPLATE_DIR) / fs::u8path(spec.file_name(true));
    SCOPED_TRACE(spec.file_name(true));
    const nlohmann::json found = hwpxjs_read(path);
    EXPECT_EQ(found.value("text", std::string("missing")), "");
    EXPECT_EQ(found["info"]["metadata"]["title"], "Plimora");
  }
}

}  // namespace
}  // namespace plimora::hwp
