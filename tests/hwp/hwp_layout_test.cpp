// Our records have the tags, levels and sizes of the records the real word processor writes
// for the same things: an equation, a table, an endnote, a picture, a multi-column section,
// and the paragraph and shape records around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "hwp/bytes.h"
#include "hwp/compound_file.h"
#include "hwp/hwp_writer.h"
#include "hwp/record.h"
#include "hwp/record_dump.h"
#include "tests/hwp/hwp_fixture.h"
#include "tests/support/reference_samples.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

std::vector<Record> records_of(const StreamMap& streams, const std::string& name) {
  return parse_records(record_stream(streams, name));
}

StreamMap sample(const std::string& file) {
  return read_compound_file(::plimora::testing::hwp_sample(file).string());
}

StreamMap ours() {
  StreamMap out;
  for (auto& [name, bytes] : serialise(testing::make_fixture())) out[name] = bytes;
  return out;
}

uint32_t id_of(const Record& r) {
  return r.data.size() < 4 ? 0 : r.data[0] | (r.data[1] << 8) | (r.data[2] << 16) | (uint32_t(r.data[3]) << 24);
}

// The control header of the first control with `ctrl_id`, then the distinct
// "TAG+relative level:size" of its sub-records down to its paragraphs' own records
// (text and character shapes, whose sizes follow the content, are left out).
std::vector<std::string> layout(const std::vector<Record>& records, uint32_t ctrl_id) {
  static const std::vector<uint16_t> fixed = {kTagCtrlHeader, kTagPageDef, kTagFootnoteShape, kTagPageBorderFill,
                                              kTagShapeComponent, kTagShapeComponentPicture, kTagParaHeader,
                                              kTagParaLineSeg};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].tag != kTagCtrlHeader || id_of(records[i]) != ctrl_id) continue;
    const uint16_t base = records[i].level;
    out.push_back(std::string(tag_name(records[i].tag)) + ":" + std::to_string(records[i].data.size()));
    for (std::size_t j = i + 1; j < records.size() && records[j].level > base; ++j) {
      const Record& r = records[j];
      const int rel = r.level - base;
      if (rel > 2) continue;
      const bool known = std::find(fixed.begin(), fixed.end(), r.tag) != fixed.end();
      if (!known && r.tag != kTagListHeader && r.tag != kTagEqEdit && r.tag != kTagTable) continue;
      if (r.tag == kTagCtrlHeader && rel > 1) continue;
      std::string size = std::to_string(r.data.size());
      if (r.tag == kTagEqEdit) size = "script";
      if (r.tag == kTagParaLineSeg && r.data.size() % 36 == 0) size = "36n";
      if (r.tag == kTagTable) size = std::to_string(r.data.size() - 2 * (r.data.size() >= 12 ? (r.data[4] | (r.data[5] << 8)) : 0));
      const std::string entry = std::string(tag_name(r.tag)) + "+" + std::to_string(rel) + ":" + size;
      if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
    }
    break;
  }
  std::sort(out.begin() + (out.empty() ? 0 : 1), out.end());
  return out;
}

// The equation record's size follows from its three strings.
bool equation_sizes_match_strings(const std::vector<Record>& records) {
  int checked = 0;
  for (const auto& r : records) {
    if (r.tag != kTagEqEdit) continue;
    ByteReader in(r.data);
    in.u32();
    const std::size_t script = in.u16();
    in.skip(2 * script + 4 + 4 + 2 + 2);
    const std::size_t version = in.u16();
    in.skip(2 * version);
    const std::size_t font = in.u16();
    if (r.data.size() != 4 + 2 + 2 * script + 12 + 2 + 2 * version + 2 + 2 * font) return false;
    ++checked;
  }
  return checked > 0;
}

struct LayoutCase {
  const char* what;
  const char* sample;
  uint32_t ctrl_id;
};

TEST(HwpLayout, ControlsMatchTheGenuineRecords) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const LayoutCase cases[] = {
      {"equation", "latex.hwp", kCtrlEquation},
      {"table", "multicolumns-layout.hwp", kCtrlTable},
      {"endnote", "footnote-endnote.hwp", kCtrlEndnote},
      {"picture", "sample-5017-pics.hwp", kCtrlShape},
      {"section", "footnote-endnote.hwp", kCtrlSection},
  };
  const auto mine = records_of(ours(), "BodyText/Section0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto genuine = layout(records_of(sample(c.sample), "BodyText/Section0"), c.ctrl_id);
    ASSERT_FALSE(genuine.empty());
    EXPECT_EQ(layout(mine, c.ctrl_id), genuine);
  }
}

TEST(HwpLayout, MultiColumnDefinitionMatches) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  // The same-width two-column definition of the genuine sample, byte for byte.
  std::vector<uint8_t> genuine;
  for (const auto& r : records_of(sample("multicolumns.hwp"), "BodyText/Section0"))
    if (r.tag == kTagCtrlHeader && id_of(r) == kCtrlColumn && r.data.size() > 5 && r.data[4] == 0x08) {
      genuine = r.data;
      break;
    }
  ASSERT_EQ(genuine.size(), 16u);
  Document doc = testing::make_fixture();
  doc.sections[0].columns.gap = 2268;
  doc.sections[0].columns.line_type = 1;
  doc.sections[0].columns.line_width = 1;
  StreamMap streams;
  for (auto& [name, bytes] : serialise(doc)) streams[name] = bytes;
  for (const auto& r : records_of(streams, "BodyText/Section0"))
    if (r.tag == kTagCtrlHeader && id_of(r) == kCtrlColumn) {
      EXPECT_EQ(r.data, genuine);
      return;
    }
  FAIL() << "no column definition written";
}

TEST(HwpLayout, EquationRecordsHoldScriptVersionAndFont) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  EXPECT_TRUE(equation_sizes_match_strings(records_of(sample("latex.hwp"), "BodyText/Section0")));
  EXPECT_TRUE(equation_sizes_match_strings(records_of(ours(), "BodyText/Section0")));
}

TEST(HwpLayout, DocInfoRecordSizesMatch) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const auto genuine = records_of(sample("footnote-endnote.hwp"), "DocInfo");
  const auto mine = records_of(ours(), "DocInfo");
  for (uint16_t tag : {kTagDocumentProperties, kTagIdMappings, kTagCharShape, kTagParaShape, kTagTabDef,
                       kTagNumbering}) {
    SCOPED_TRACE(tag_name(tag));
    auto first = [tag](const std::vector<Record>& rs) -> const Record* {
      for (const auto& r : rs)
        if (r.tag == tag) return &r;
      return nullptr;
    };
    ASSERT_NE(first(genuine), nullptr);
    ASSERT_NE(first(mine), nullptr);
    EXPECT_EQ(first(mine)->data.size(), first(genuine)->data.size());
    EXPECT_EQ(first(mine)->level, first(genuine)->level);
  }
}

}  // namespace
}  // namespace plimora::hwp
