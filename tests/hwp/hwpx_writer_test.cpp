// The HWPX package: its parts, their XML, and the body read back, beside the genuine samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "hwp/builders.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwpx_package.h"
#include "hwp/hwpx_writer.h"
#include "hwp/hwpx_xml.h"
#include "hwp/preview_image.h"
#include "tests/hwp/hwp_fixture.h"
#include "tests/hwp/hwpx_reading.h"
#include "tests/support/reference_samples.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;
using testing::HwpxSection;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("plimora-hwpx-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::map<std::string, PackagePart> by_name(const std::vector<PackagePart>& parts) {
  std::map<std::string, PackagePart> out;
  for (const auto& p : parts) out[p.name] = p;
  return out;
}

// Top-level texts, tables and equations of a document model section, as the XML should hold them.
struct ModelCounts {
  std::vector<std::string> texts;
  int tables = 0, cells = 0, equations = 0;
  std::vector<std::string> scripts;
};
void count(const std::vector<Paragraph>& paras, ModelCounts& c, bool top) {
  for (const auto& p : paras) {
    if (top) c.texts.push_back(hwpx::utf8(p.text()));
    for (const auto& e : p.content) {
      if (!e.control) continue;
      if (const auto* t = e.control->as<Table>()) {
        ++c.tables;
        c.cells += static_cast<int>(t->cells.size());
        for (const auto& cell : t->cells) count(cell.paragraphs, c, false);
      } else if (const auto* q = e.control->as<Equation>()) {
        ++c.equations;
        c.scripts.push_back(hwpx::utf8(q->script));
      } else if (const auto* n = e.control->as<Note>()) {
        count(n->paragraphs, c, false);
      }
    }
  }
}
ModelCounts model_counts(const Section& s) {
  ModelCounts c;
  count(s.paragraphs, c, true);
  return c;
}

Document fixture_with_markup() {
  Document doc = testing::make_fixture();
  Section& s = doc.sections.front();
  Paragraph p;
  p.char_runs = {CharRun{0, 1}};
  p.insert_text(0, u"x < y & z \"따옴표\" 한글");
  p.insert_control(p.length(), make_control(make_equation(u"a < b & {c} over {d}", 1200, u"HancomEQN")));
  s.paragraphs.push_back(std::move(p));
  return doc;
}

TEST(HwpxPackage, MimetypeFirstStoredAndEveryPartWellFormedAndListed) {
  TempDir dir;
  const Document doc = fixture_with_markup();
  const std::string path = (dir.path / "문서.hwpx").string();
  write_hwpx(doc, path);
  const auto parts = read_package(path);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.front().name, "mimetype");
  EXPECT_TRUE(parts.front().stored);
  EXPECT_EQ(parts.front().bytes, "application/hwp+zip");

  std::set<std::string> names;
  for (const auto& p : parts) {
    names.insert(p.name);
    const bool xml = p.name.size() > 4 && (p.name.substr(p.name.size() - 4) == ".xml" || p.name.substr(p.name.size() - 4) == ".hpf");
    if (xml) {
      EXPECT_TRUE(testing::well_formed(p.bytes)) << p.name;
    }
  }
  for (const char* required : {"version.xml", "META-INF/container.xml", "Contents/content.hpf", "Contents/header.xml",
                               "Contents/section0.xml"})
    EXPECT_TRUE(names.count(required)) << required;

  // The manifest lists exactly the content parts: header, sections and pictures.
  const auto part = by_name(parts);
  std::vector<std::string> listed = testing::manifest_hrefs(part.at("Contents/content.hpf").bytes);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> content;
  for (const auto& n : names)
    if (n.rfind("Contents/", 0) == 0 && n != "Contents/content.hpf") content.push_back(n);
    else if (n.rfind("BinData/", 0) == 0) content.push_back(n);
  EXPECT_EQ(listed, content);

  // The picture is embedded byte for byte.
  ASSERT_EQ(doc.bin_data.size(), 1u);
  const std::string image = "BinData/image1.png";
  ASSERT_TRUE(part.count(image));
  EXPECT_EQ(std::vector<uint8_t>(part.at(image).bytes.begin(), part.at(image).bytes.end()), doc.bin_data[0].bytes);
  EXPECT_EQ(testing::count_elements(part.at("Contents/section0.xml").bytes, "img"), 1);
}

TEST(HwpxPackage, SectionReadsBackWithTheModelsTextTablesEquationsAndColumns) {
  TempDir dir;
  const Document doc = fixture_with_markup();
  const std::string path = (dir.path / "out.hwpx").string();
  write_hwpx(doc, path);
  const auto part = by_name(read_package(path));
  const HwpxSection s = testing::read_section(part.at("Contents/section0.xml").bytes);
  const ModelCounts want = model_counts(doc.sections.front());

  EXPECT_EQ(s.texts, want.texts);
  EXPECT_EQ(s.texts.back(), "x < y & z \"따옴표\" 한글");
  EXPECT_EQ(s.tables, want.tables);
  EXPECT_EQ(s.cells, want.cells);
  EXPECT_EQ(s.cell_texts, (std::vector<std::string>{"머리", "셋", "가", "나", "다"}));
  EXPECT_EQ(s.equations, want.equations);
  EXPECT_EQ(s.scripts, want.scripts);
  EXPECT_EQ(s.scripts.back(), "a < b & {c} over {d}");
  EXPECT_EQ(s.fonts, (std::vector<std::string>{"HYhwpEQ", "HancomEQN"}));
  EXPECT_EQ(s.base_units, (std::vector<int>{1000, 1200}));
  EXPECT_EQ(s.column_counts, std::vector<int>{2});
  EXPECT_EQ(s.column_breaks, 1);
  EXPECT_EQ(s.page_breaks, 1);
  EXPECT_EQ(s.pictures, 1);

  // The header holds every shape the paragraphs point at; the bold shape says so.
  const std::string& header = part.at("Contents/header.xml").bytes;
  EXPECT_EQ(testing::count_elements(header, "charPr"), static_cast<int>(doc.char_shapes.size()));
  EXPECT_EQ(testing::count_elements(header, "paraPr"), static_cast<int>(doc.para_shapes.size()));
  EXPECT_EQ(testing::count_elements(header, "style"), static_cast<int>(doc.styles.size()));
  EXPECT_EQ(testing::count_elements(header, "borderFill"), static_cast<int>(doc.border_fills.size()));
  EXPECT_EQ(testing::count_elements(header, "bold"),
            static_cast<int>(std::count_if(doc.char_shapes.begin(), doc.char_shapes.end(), [](const CharShape& c) { return c.bold; })));
}

TEST(HwpxPackage, AFailedWriteLeavesNoFileAndSaysWhy) {
  TempDir dir;
  const Document doc = testing::make_fixture();
  EXPECT_THROW(write_hwpx(doc, (dir.path / "no-such-folder" / "x.hwpx").string()), FormatError);
  EXPECT_TRUE(fs::is_empty(dir.path));
  // Overwriting keeps one complete package and no temporary beside it.
  const fs::path target = dir.path / "x.hwpx";
  write_hwpx(doc, target.string());
  write_hwpx(doc, target.string());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  EXPECT_EQ(read_package(target.string()).front().name, "mimetype");
  EXPECT_THROW(read_package((dir.path / "missing.hwpx").string()), FormatError);
}

// The word processor's own HWPX of each sample holds what its HWP twin holds, read by the same
// helper that reads ours.
TEST(HwpxSamples, GenuinePackagesMatchTheirHwpTwins) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(::plimora::testing::hwp_samples_dir())) {
    if (entry.path().extension() != ".hwpx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto parts = read_package(entry.path().string());
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.front().name, "mimetype");
    EXPECT_TRUE(parts.front().stored);
    const auto part = by_name(parts);
    for (const auto& p : parts)
      if (p.name.size() > 4 && p.name.substr(p.name.size() - 4) == ".xml") {
        EXPECT_TRUE(testing::well_formed(p.bytes)) << p.name;
      }
    for (const auto& href : testing::manifest_hrefs(part.at("Contents/content.hpf").bytes))
      EXPECT_TRUE(part.count(href)) << href;

    const Document twin = read_hwp(fs::path(entry.path()).replace_extension(".hwp").string());
    ASSERT_TRUE(part.count("Contents/section0.xml"));
    const HwpxSection s = testing::read_section(part.at("Contents/section0.xml").bytes);
    const ModelCounts want = model_counts(twin.sections.front());
    EXPECT_EQ(s.texts.size(), want.texts.size());
    EXPECT_EQ(s.tables, want.tables);
    EXPECT_EQ(s.equations, want.equations);
    EXPECT_EQ(s.scripts, want.scripts);
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace plimora::hwp

namespace plimora::hwp {
namespace {

// The previews ride in the package as the word processor's own packages carry them: the text
// (UTF-8, a line per paragraph) listed as a root file of the container, the picture a PNG,
// neither in the manifest.
TEST(HwpxPackage, PreviewsAsTheWordProcessorCarriesThem) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  TempDir dir;
  const Document doc = fixture_with_markup();
  const std::string ours = (dir.path / "ours.hwpx").string();
  write_hwpx(doc, ours);
  const std::string genuine = (::plimora::testing::hwp_samples_dir() / "latex.hwpx").string();
  for (const std::string& path : {ours, genuine}) {
    SCOPED_TRACE(path);
    const auto parts = read_package(path);
    const auto part = by_name(parts);
    ASSERT_TRUE(part.count("Preview/PrvText.txt"));
    ASSERT_TRUE(part.count("Preview/PrvImage.png"));
    EXPECT_EQ(part.at("Preview/PrvImage.png").bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    const std::string& container = part.at("META-INF/container.xml").bytes;
    EXPECT_NE(container.find("full-path=\"Preview/PrvText.txt\""), std::string::npos);
    for (const auto& href : testing::manifest_hrefs(part.at("Contents/content.hpf").bytes))
      EXPECT_EQ(href.rfind("Preview/", 0), std::string::npos) << href;
    const std::string& text = part.at("Preview/PrvText.txt").bytes;
    EXPECT_NE(text.find("\r\n"), std::string::npos);
  }
  // Our text is the body's, a line per paragraph, in UTF-8.
  const std::string text = by_name(read_package(ours)).at("Preview/PrvText.txt").bytes;
  const auto& paras = doc.sections.front().paragraphs;
  EXPECT_EQ(text.substr(0, text.find("\r\n")), hwpx::utf8(paras.front().text()));
  EXPECT_NE(text.find(hwpx::utf8(paras.back().text()) + "\r\n"), std::string::npos);
  // The picture is the one the HWP form carries.
  const std::string png = by_name(read_package(ours)).at("Preview/PrvImage.png").bytes;
  const auto want = write_preview_image(doc);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.end()), want);
}

}  // namespace
}  // namespace plimora::hwp
