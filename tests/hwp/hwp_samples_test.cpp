// Every document the real word processor saved opens, and gives back what it holds.
#include <gtest/gtest.h>

#include <filesystem>

#include <map>

#include "hwp/compound_file.h"
#include "hwp/default_document.h"
#include "hwp/deflate.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "hwp/record.h"
#include "tests/support/reference_samples.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

fs::path samples() { return ::plimora::testing::hwp_samples_dir(); }

template <typename T>
std::vector<const T*> controls(const std::vector<Paragraph>& paras) {
  std::vector<const T*> out;
  for (const auto& p : paras)
    for (const auto& e : p.content)
      if (e.control) {
        if (const T* t = e.control->as<T>()) out.push_back(t);
        if (const Table* table = e.control->as<Table>())
          for (const auto& cell : table->cells)
            for (const T* inner : controls<T>(cell.paragraphs)) out.push_back(inner);
      }
  return out;
}

template <typename T>
std::vector<const T*> controls(const Document& doc) {
  std::vector<const T*> out;
  for (const auto& s : doc.sections)
    for (const T* t : controls<T>(s.paragraphs)) out.push_back(t);
  return out;
}

TEST(HwpSamples, EveryGenuineDocumentOpens) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  int count = 0;
  for (const auto& entry : fs::directory_iterator(samples())) {
    if (entry.path().extension() != ".hwp") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++count;
    Document doc;
    EXPECT_NO_THROW(doc = read_hwp(entry.path().string()));
    EXPECT_FALSE(doc.sections.empty());
    EXPECT_FALSE(doc.char_shapes.empty());
    EXPECT_FALSE(doc.styles.empty());
  }
  EXPECT_GE(count, 21);
}

TEST(HwpSamples, FootnotesAndEndnotes) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Document doc = read_hwp((samples() / "footnote-endnote.hwp").string());
  const auto notes = controls<Note>(doc);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0]->kind, NoteKind::Footnote);
  EXPECT_EQ(notes[0]->paragraphs.front().text(), u" 각주입니다.");
  EXPECT_EQ(notes[2]->kind, NoteKind::Endnote);
  EXPECT_EQ(notes[2]->number, 1u);
  EXPECT_EQ(notes[3]->paragraphs.front().text(), u" 미주 두 번째입니다.");
  EXPECT_EQ(doc.sections[0].paragraphs[1].text(), u"미주참조");
}

TEST(HwpSamples, TableCellsAndMerges) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Document doc = read_hwp((samples() / "table.hwp").string());
  const auto tables = controls<Table>(doc);
  ASSERT_EQ(tables.size(), 1u);
  const Table& t = *tables[0];
  EXPECT_EQ(t.rows, 2);
  EXPECT_EQ(t.cols, 3);
  ASSERT_EQ(t.cells.size(), 4u);
  EXPECT_EQ(t.cell_at(1, 2)->row, 0);
  EXPECT_EQ(t.cell_at(1, 2)->row_span, 2);
  EXPECT_EQ(t.cell_at(1, 1)->col, 0);
  EXPECT_EQ(t.cell_at(1, 1)->col_span, 2);
}

TEST(HwpSamples, EquationScripts) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Document doc = read_hwp((samples() / "latex.hwp").string());
  const auto equations = controls<Equation>(doc);
  ASSERT_EQ(equations.size(), 20u);
  EXPECT_EQ(equations[0]->script, u"E=mr  ^{2} = {nc  ^{2}} over {sqrt {1- {r  ^{2}} over {d  ^{2}}}}");
  EXPECT_EQ(equations[0]->version, u"Equation Version 60");
  EXPECT_EQ(equations[0]->font_name, u"HYhwpEQ");
  EXPECT_EQ(equations[0]->base_unit, 1000u);
}

TEST(HwpSamples, PicturesWithTheirImages) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Document doc = read_hwp((samples() / "sample-5017-pics.hwp").string());
  const auto pictures = controls<Picture>(doc);
  ASSERT_EQ(pictures.size(), 11u);
  for (const Picture* p : pictures) {
    ASSERT_GE(p->bin_data_id, 1);
    ASSERT_LE(p->bin_data_id, doc.bin_data.size());
    const auto& bytes = doc.bin_data[p->bin_data_id - 1].bytes;
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);  // inflated JPEG
    EXPECT_EQ(bytes[1], 0xD8);
  }
  EXPECT_NEAR(units_to_mm(pictures[0]->common.width), 44.5, 0.1);
}

TEST(HwpSamples, PageAndColumnSetup) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Document pages = read_hwp((samples() / "pagedefs.hwp").string());
  ASSERT_EQ(pages.sections.size(), 2u);
  EXPECT_FALSE(pages.sections[0].def.page.landscape);
  EXPECT_TRUE(pages.sections[1].def.page.landscape);
  EXPECT_NEAR(units_to_mm(pages.sections[1].def.page.width), 210.0, 0.1);

  const Document widths = read_hwp((samples() / "multicolumns-widths.hwp").string());
  const auto changes = controls<ColumnDef>(widths);
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[0]->count, 2);
  EXPECT_FALSE(changes[0]->same_width);
  ASSERT_EQ(changes[1]->widths.size(), 3u);
  uint32_t total = 0;
  for (std::size_t i = 0; i < 3; ++i) total += changes[1]->widths[i] + changes[1]->gaps[i];
  EXPECT_EQ(total, 32768u);

  const Document cols = read_hwp((samples() / "multicolumns.hwp").string());
  EXPECT_EQ(cols.sections[0].columns.count, 1);
  const auto layouts = controls<ColumnDef>(cols);
  ASSERT_GE(layouts.size(), 2u);
  EXPECT_EQ(layouts[0]->count, 2);
  EXPECT_EQ(layouts[0]->gap, 2268);
  EXPECT_EQ(layouts[1]->count, 3);
  EXPECT_EQ(layouts[1]->gap, 1134);
}

TEST(HwpSamples, SummaryTexts) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Document genuine = read_hwp((samples() / "footnote-endnote.hwp").string());
  EXPECT_EQ(genuine.summary.title, u"각주참조");
  EXPECT_EQ(genuine.summary.last_author, u"shifeed");
}

}  // namespace
}  // namespace plimora::hwp

namespace plimora::hwp {
namespace {

std::vector<Record> doc_info_records(const std::string& path) {
  const StreamMap streams = read_compound_file(path);
  return parse_records(inflate_raw(streams.at("DocInfo")));
}

std::vector<uint16_t> tags_after_styles(const std::vector<Record>& records) {
  std::vector<uint16_t> out;
  bool after = false;
  for (const Record& r : records) {
    if (r.tag == kTagStyle) after = true;
    else if (after) out.push_back(r.tag);
  }
  return out;
}

// Our documents' DocInfo carries what the word processor's own files carry: fonts with their
// type information and Latin names, and the line-breaking record before the compatibility ones.
TEST(HwpSamples, OurDocInfoIsAsFullAsTheGenuineOnes) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const std::string ours = (std::filesystem::path(PLIMORA_BINARY_DIR) / "hwp_docinfo_ours.hwp").string();
  write_hwp(make_default_document(), ours);
  const auto our_records = doc_info_records(ours);
  const auto genuine = doc_info_records(samples() / "example.hwp");
  EXPECT_EQ(tags_after_styles(our_records),
            (std::vector<uint16_t>{kTagForbiddenChar, kTagCompatibleDocument, kTagLayoutCompatibility}));
  EXPECT_EQ(tags_after_styles(genuine).front(), kTagForbiddenChar);

  // The genuine file's records of the fonts we use, byte for byte.
  std::map<std::vector<uint8_t>, int> genuine_faces;
  for (const Record& r : genuine)
    if (r.tag == kTagFaceName) genuine_faces[r.data] = 1;
  int faces = 0;
  for (const Record& r : our_records) {
    if (r.tag != kTagFaceName) continue;
    ++faces;
    ASSERT_FALSE(r.data.empty());
    EXPECT_EQ(r.data[0] & 0x60, 0x60) << "face " << faces << " lacks its type information or Latin name";
    EXPECT_TRUE(genuine_faces.count(r.data)) << "face " << faces << " differs from the genuine record";
  }
  EXPECT_EQ(faces, 14);
}

}  // namespace
}  // namespace plimora::hwp
