// What the writer writes, the reader gives back: text, sizes, bold, equations, tables with
// merges and rules, pictures with their bytes, endnotes, columns, breaks and page setup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hwp/compound_file.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "hwp/outline.h"
#include "tests/hwp/hwp_fixture.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

class HwpRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(PLIMORA_BINARY_DIR) / "hwp_roundtrip";
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

TEST_F(HwpRoundTrip, FixtureReadsBackWhole) {
  const Document written = testing::make_fixture();
  const std::string path = (dir_ / "fixture.hwp").string();
  write_hwp(written, path);
  const Document doc = read_hwp(path);

  ASSERT_EQ(doc.sections.size(), 1u);
  const Section& s = doc.sections[0];
  EXPECT_EQ(s.def.page.width, written.sections[0].def.page.width);
  EXPECT_EQ(s.def.page.height, written.sections[0].def.page.height);
  EXPECT_FALSE(s.def.page.landscape);
  EXPECT_EQ(s.columns.count, 2);
  EXPECT_EQ(s.columns.gap, written.sections[0].columns.gap);
  ASSERT_EQ(s.paragraphs.size(), 8u);

  // The section and column definitions are not part of the first paragraph's content.
  const Paragraph& p0 = s.paragraphs[0];
  EXPECT_EQ(p0.text(), u"1. 다음 식을 계산하시오.");
  ASSERT_EQ(p0.char_runs.size(), 2u);
  EXPECT_EQ(p0.char_runs[1].pos, 2u);
  EXPECT_EQ(doc.char_shapes[p0.char_shape_at(0)].height, 1200);
  EXPECT_TRUE(doc.char_shapes[p0.char_shape_at(0)].bold);
  EXPECT_EQ(doc.char_shapes[p0.char_shape_at(3)].height, 1000);
  EXPECT_FALSE(doc.char_shapes[p0.char_shape_at(3)].bold);

  const Paragraph& heading = s.paragraphs[1];
  EXPECT_EQ(heading.style_id, 2);
  EXPECT_EQ(doc.para_shapes[heading.para_shape_id].head, HeadType::Outline);
  EXPECT_EQ(doc.para_shapes[heading.para_shape_id].level, 0);

  const Paragraph& p2 = s.paragraphs[2];
  EXPECT_EQ(p2.text(), u"값은  이다.\n둘째 줄");
  const Equation* eq = nullptr;
  for (const auto& e : p2.content)
    if (e.control && e.control->as<Equation>()) eq = e.control->as<Equation>();
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->script, u"x^2 + {1} over {2}");
  EXPECT_EQ(eq->font_name, u"HYhwpEQ");
  EXPECT_EQ(eq->version, u"Equation Version 60");
  EXPECT_EQ(eq->base_unit, 1000u);
  EXPECT_TRUE(eq->common.treat_as_char);
  EXPECT_EQ(doc.char_shapes[p2.char_shape_at(p2.length() - 1)].height, 900);

  const Table* t = s.paragraphs[3].content.at(0).control->as<Table>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->cols, 3);
  ASSERT_EQ(t->cells.size(), 5u);
  const TableCell* merged = t->cell_at(0, 1);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->col, 0);
  EXPECT_EQ(merged->col_span, 2);
  EXPECT_EQ(merged->paragraphs.front().text(), u"머리");
  EXPECT_EQ(t->cell_at(1, 1)->paragraphs.front().text(), u"나");
  const BorderFill& rules = doc.border_fills.at(t->cell_at(1, 2)->border_fill_id - 1);
  EXPECT_EQ(rules.sides[kSideLeft].type, 0);
  EXPECT_EQ(rules.sides[kSideTop].type, 1);
  EXPECT_EQ(rules.sides[kSideBottom].type, 1);
  EXPECT_EQ(doc.border_fills.at(t->cell_at(1, 0)->border_fill_id - 1).sides[kSideLeft].type, 1);

  const Picture* pic = s.paragraphs[4].content.at(0).control->as<Picture>();
  ASSERT_NE(pic, nullptr);
  EXPECT_NEAR(units_to_mm(pic->common.width), 40.0, 0.05);
  EXPECT_NEAR(units_to_mm(pic->common.height), 30.0, 0.05);
  ASSERT_GE(pic->bin_data_id, 1);
  const BinData& bin = doc.bin_data.at(pic->bin_data_id - 1);
  EXPECT_EQ(bin.extension, u"png");
  EXPECT_EQ(bin.bytes, testing::tiny_png());

  const Paragraph& p5 = s.paragraphs[5];
  EXPECT_EQ(p5.text(), u"정답");
  const Note* note = p5.content.back().control->as<Note>();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->kind, NoteKind::Endnote);
  EXPECT_EQ(note->number, 1u);
  ASSERT_EQ(note->paragraphs.size(), 1u);
  EXPECT_EQ(note->paragraphs.front().text(), u" 풀이: 3");
  EXPECT_NE(note->paragraphs.front().content.front().control->as<AutoNumber>(), nullptr);

  EXPECT_EQ(s.paragraphs[6].breaks & kBreakColumn, kBreakColumn);
  EXPECT_EQ(s.paragraphs[7].breaks & kBreakPage, kBreakPage);

  EXPECT_EQ(doc.styles.size(), written.styles.size());
  EXPECT_EQ(doc.styles[1].name, u"본문");
  ASSERT_EQ(doc.numberings.size(), 1u);
  EXPECT_EQ(doc.numberings[0].levels[0].format, u"^1.");
}

TEST_F(HwpRoundTrip, SecondWriteIsByteIdenticalInTheBody) {
  // Reading and writing again changes nothing the writer controls.
  const auto first = serialise(testing::make_fixture());
  const std::string path = (dir_ / "first.hwp").string();
  write_compound_file(path, first);
  const auto second = serialise(read_hwp(path));
  auto find = [](const StreamList& streams, const std::string& name) {
    for (const auto& [n, bytes] : streams)
      if (n == name) return bytes;
    return std::vector<uint8_t>{};
  };
  for (const char* name : {"DocInfo", "BodyText/Section0", "BinData/BIN0001.png", "PrvText"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(find(first, name).empty());
    EXPECT_EQ(find(first, name), find(second, name));
  }
}

TEST_F(HwpRoundTrip, OutlineJsonCarriesTheDumpFields) {
  const auto j = outline_json(testing::make_fixture());
  const auto& s = j["sections"][0];
  EXPECT_EQ(s["page"]["width_mm"], 210.0);
  EXPECT_EQ(s["page"]["height_mm"], 297.0);
  EXPECT_EQ(s["page"]["orientation"], "portrait");
  EXPECT_EQ(s["columns"], 2);
  const auto& p0 = s["paragraphs"][0];
  EXPECT_EQ(p0["runs"][0]["text"], "1.");
  EXPECT_EQ(p0["runs"][0]["size_pt"], 12.0);
  EXPECT_EQ(p0["runs"][0]["bold"], true);
  EXPECT_EQ(p0["runs"][1]["bold"], false);
  EXPECT_EQ(s["paragraphs"][2]["equations"][0]["script"], "x^2 + {1} over {2}");
  const auto& table = s["paragraphs"][3]["tables"][0];
  EXPECT_EQ(table["rows"], 2);
  EXPECT_EQ(table["cols"], 3);
  EXPECT_EQ(table["cells"][0]["col_span"], 2);
  EXPECT_EQ(table["cells"][0]["text"], "머리");
  EXPECT_EQ(s["paragraphs"][4]["pictures"][0]["width_mm"], 40.0);
  EXPECT_EQ(s["paragraphs"][5]["endnotes"][0]["text"], " 풀이: 3");
  EXPECT_EQ(s["paragraphs"][6]["breaks"][0], "column");
  EXPECT_EQ(s["paragraphs"][7]["breaks"][0], "page");
}

TEST_F(HwpRoundTrip, InconsistentEditsStillWriteAReadableFile) {
  Document doc = testing::make_fixture();
  Paragraph& p = doc.sections[0].paragraphs[0];
  const std::size_t length = p.length();
  p.char_runs = {CharRun{5, 0}, CharRun{2, 999}, CharRun{5, 1}, CharRun{static_cast<uint32_t>(length + 40), 0}};
  p.style_id = 200;
  p.para_shape_id = 999;
  const std::string path = (dir_ / "inconsistent.hwp").string();
  write_hwp(doc, path);
  const Document back = read_hwp(path);
  const Paragraph& q = back.sections[0].paragraphs[0];
  EXPECT_EQ(q.text(), p.text());
  ASSERT_EQ(q.char_runs.size(), 2u);
  EXPECT_EQ(q.char_runs[0].pos, 0u);
  EXPECT_EQ(q.char_runs[0].char_shape_id, 0u);  // the unknown shape 999
  EXPECT_EQ(q.char_runs[1].pos, 5u);  // the later of the two runs at 5
  EXPECT_EQ(q.char_runs[1].char_shape_id, 1u);
  for (const auto& r : q.char_runs) EXPECT_LT(r.char_shape_id, back.char_shapes.size());
  EXPECT_EQ(q.style_id, 0);
  EXPECT_EQ(q.para_shape_id, 0);
}

TEST_F(HwpRoundTrip, SummaryTextsReadBack) {
  Document doc = testing::make_fixture();
  doc.summary.title = u"수학 문제";
  doc.summary.author = u"Plimora";
  const std::string path = (dir_ / "summary.hwp").string();
  write_hwp(doc, path);
  const Document back = read_hwp(path);
  EXPECT_EQ(back.summary.title, u"수학 문제");
  EXPECT_EQ(back.summary.author, u"Plimora");
  EXPECT_EQ(back.summary.subject, u"");
}

TEST_F(HwpRoundTrip, ADocumentWithoutSectionsStillGetsOne) {
  Document doc = testing::make_fixture();
  doc.sections.clear();
  const std::string path = (dir_ / "no-sections.hwp").string();
  write_hwp(doc, path);
  const Document back = read_hwp(path);
  ASSERT_EQ(back.sections.size(), 1u);
  EXPECT_EQ(back.sections[0].paragraphs.size(), 1u);
}

TEST_F(HwpRoundTrip, LandscapeKeepsThePaperSizeAndSwapsTheLaidOutPage) {
  Document doc = testing::make_fixture();
  doc.sections[0].def.page.landscape = true;
  const std::string path = (dir_ / "landscape.hwp").string();
  write_hwp(doc, path);
  const Document back = read_hwp(path);
  EXPECT_TRUE(back.sections[0].def.page.landscape);
  EXPECT_EQ(back.sections[0].def.page.width, doc.sections[0].def.page.width);
  const auto j = outline_json(back);
  EXPECT_EQ(j["sections"][0]["page"]["width_mm"], 297.0);
  EXPECT_EQ(j["sections"][0]["page"]["orientation"], "landscape");
}

TEST_F(HwpRoundTrip, ReadingBadFilesFailsWithAFormatError) {
  const fs::path missing = dir_ / "missing.hwp";
  fs::remove(missing);
  EXPECT_THROW(read_hwp(missing.string()), FormatError);

  const fs::path text = dir_ / "text.hwp";
  std::ofstream(text) << "this is not a compound file";
  EXPECT_THROW(read_hwp(text.string()), FormatError);

  // A compound file whose body stream is cut short.
  auto streams = serialise(testing::make_fixture());
  for (auto& [name, bytes] : streams)
    if (name == "BodyText/Section0") bytes.resize(bytes.size() / 2);
  const fs::path cut = dir_ / "cut.hwp";
  write_compound_file(cut.string(), streams);
  EXPECT_THROW(read_hwp(cut.string()), FormatError);

  // An encrypted document is refused rather than read as garbage.
  streams = serialise(testing::make_fixture());
  streams.front().second[36] |= 0x02;
  const fs::path locked = dir_ / "locked.hwp";
  write_compound_file(locked.string(), streams);
  EXPECT_THROW(read_hwp(locked.string()), FormatError);
}

TEST_F(HwpRoundTrip, SavingAgainReplacesTheFileWholeAndAFailedSaveLeavesNothing) {
  const fs::path path = dir_ / "replace.hwp";
  write_hwp(testing::make_fixture(), path.string());
  Document small = testing::make_fixture();
  small.sections[0].paragraphs.resize(1);
  small.bin_data.clear();
  write_hwp(small, path.string());
  EXPECT_EQ(read_hwp(path.string()).sections[0].paragraphs.size(), 1u);
  EXPECT_FALSE(fs::exists(path.string() + ".part"));

  const fs::path nowhere = dir_ / "no-such-folder" / "x.hwp";
  EXPECT_THROW(write_hwp(small, nowhere.string()), FormatError);
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

}  // namespace
}  // namespace plimora::hwp
