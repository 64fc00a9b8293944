// Editing helpers of the in-memory document: positions count WCHARs (a control is 8),
// and character shape runs follow every insertion, deletion and split.
#include <gtest/gtest.h>

#include "hwp/builders.h"
#include "hwp/document.h"
#include "hwp/format_error.h"
#include "tests/hwp/hwp_fixture.h"

namespace plimora::hwp {
namespace {

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

Runs runs_of(const Paragraph& p) {
  Runs out;
  for (const auto& r : p.char_runs) out.emplace_back(r.pos, r.char_shape_id);
  return out;
}

// "abcdef" with shape 1 on [0,3) and shape 2 on [3,6).
Paragraph two_runs() {
  Paragraph p;
  p.char_runs = {CharRun{0, 1}};
  p.insert_text(0, u"abc");
  p.insert_text(3, u"def", 2);
  return p;
}

TEST(HwpParagraph, ControlsTakeEightPositionsAndTextSkipsThem) {
  Paragraph p;
  p.insert_text(0, u"ab");
  p.insert_control(1, make_control(make_equation(u"x")));
  EXPECT_EQ(p.length(), 10u);
  EXPECT_EQ(p.text(), u"ab");
  EXPECT_EQ(p.index_at(1), 1u);
  EXPECT_EQ(p.index_at(9), 2u);
  EXPECT_EQ(p.position_of(2), 9u);
  // A position inside the control rounds to the element after it.
  EXPECT_EQ(p.index_at(4), 2u);
}

struct EditCase {
  const char* name;
  void (*edit)(Paragraph&);
  std::u16string text;
  Runs runs;
};

const EditCase kEditCases[] = {
    {"insert inside the first run takes its shape", [](Paragraph& p) { p.insert_text(1, u"X"); }, u"aXbcdef",
     {{0, 1}, {4, 2}}},
    {"insert at a run boundary takes the shape before", [](Paragraph& p) { p.insert_text(3, u"X"); }, u"abcXdef",
     {{0, 1}, {4, 2}}},
    {"insert with its own shape makes a run", [](Paragraph& p) { p.insert_text(2, u"XY", 7); }, u"abXYcdef",
     {{0, 1}, {2, 7}, {4, 1}, {5, 2}}},
    {"insert at the end", [](Paragraph& p) { p.insert_text(6, u"!", 3); }, u"abcdef!", {{0, 1}, {3, 2}, {6, 3}}},
    {"erase across the boundary", [](Paragraph& p) { p.erase(2, 4); }, u"abef", {{0, 1}, {2, 2}}},
    {"erase a whole run", [](Paragraph& p) { p.erase(0, 3); }, u"def", {{0, 2}}},
    {"erase everything keeps one run", [](Paragraph& p) { p.erase(0, 6); }, u"", {{0, 2}}},
    {"shape a span", [](Paragraph& p) { p.set_char_shape(1, 5, 9); }, u"abcdef", {{0, 1}, {1, 9}, {5, 2}}},
    {"shape the same as the neighbour merges runs", [](Paragraph& p) { p.set_char_shape(3, 6, 1); }, u"abcdef",
     {{0, 1}}},
};

TEST(HwpParagraph, EditsKeepCharacterShapeRuns) {
  for (const auto& c : kEditCases) {
    SCOPED_TRACE(c.name);
    Paragraph p = two_runs();
    c.edit(p);
    EXPECT_EQ(p.text(), c.text);
    EXPECT_EQ(runs_of(p), c.runs);
  }
}

TEST(HwpParagraph, SplitAndJoinAreInverse) {
  Paragraph p = two_runs();
  p.para_shape_id = 4;
  p.style_id = 2;
  p.breaks = kBreakPage;
  Paragraph tail = p.split(4);
  EXPECT_EQ(p.text(), u"abcd");
  EXPECT_EQ(runs_of(p), (Runs{{0, 1}, {3, 2}}));
  EXPECT_EQ(tail.text(), u"ef");
  EXPECT_EQ(runs_of(tail), (Runs{{0, 2}}));
  EXPECT_EQ(tail.para_shape_id, 4);
  EXPECT_EQ(tail.style_id, 2);
  EXPECT_EQ(tail.breaks, 0);
  EXPECT_EQ(p.breaks, kBreakPage);
  p.join(std::move(tail));
  EXPECT_EQ(p.text(), u"abcdef");
  EXPECT_EQ(runs_of(p), (Runs{{0, 1}, {3, 2}}));
}

TEST(HwpParagraph, SplitAtTheStartLeavesAnEmptyHeadInTheShapeThere) {
  Paragraph p = two_runs();
  Paragraph tail = p.split(3);
  Paragraph rest = tail.split(0);
  EXPECT_TRUE(tail.content.empty());
  EXPECT_EQ(runs_of(tail), (Runs{{0, 2}}));
  EXPECT_EQ(rest.text(), u"def");
}

TEST(HwpParagraph, NoteStartsWithItsNumberAndASpace) {
  auto note = make_note(NoteKind::Endnote, 3, 5);
  const Note* n = note->as<Note>();
  ASSERT_NE(n, nullptr);
  const Paragraph& p = n->paragraphs.front();
  ASSERT_EQ(p.content.size(), 2u);
  const AutoNumber* number = p.content[0].control ? p.content[0].control->as<AutoNumber>() : nullptr;
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->kind, AutoNumberKind::Endnote);
  EXPECT_EQ(number->number, 3);
  EXPECT_EQ(p.length(), 9u);
  EXPECT_EQ(p.char_shape_at(8), 5u);
  EXPECT_EQ(note->code(), 17);
  EXPECT_EQ(note->ctrl_id(), kCtrlEndnote);
}

TEST(HwpDocument, EqualShapesShareOneId) {
  Document doc;
  CharShape a;
  a.height = 1200;
  const uint32_t first = doc.char_shape_id(a);
  EXPECT_EQ(doc.char_shape_id(a), first);
  a.bold = true;
  EXPECT_NE(doc.char_shape_id(a), first);
  EXPECT_EQ(doc.char_shapes.size(), 2u);
  BorderFill f;
  EXPECT_EQ(doc.border_fill_id(f), 1);
  EXPECT_EQ(doc.border_fill_id(f), 1);
  f.sides[kSideTop].type = 1;
  EXPECT_EQ(doc.border_fill_id(f), 2);
}

TEST(HwpDocument, TableCellAtFollowsMerges) {
  Table t = make_table(2, 2, {1000}, 1);
  t.cell_at(0, 0)->row_span = 2;
  t.cells.erase(t.cells.begin() + 2);  // (1,0) is covered
  EXPECT_EQ(t.cell_at(1, 0), t.cell_at(0, 0));
  EXPECT_EQ(t.cell_at(1, 1)->row, 1);
  EXPECT_EQ(t.cell_at(2, 0), nullptr);
}

TEST(HwpImages, PixelSizeAndFormatFromTheHeader) {
  auto png = testing::tiny_png();
  EXPECT_EQ(image_format(png), u"png");
  EXPECT_EQ(image_pixel_size(png), std::make_pair(1, 1));
  // JPEG: SOI, an APP0 segment, then SOF0 with height 0x0102 and width 0x0304.
  std::vector<uint8_t> jpg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11,
                              0x08, 0x01, 0x02, 0x03, 0x04, 0x03, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(image_format(jpg), u"jpg");
  EXPECT_EQ(image_pixel_size(jpg), std::make_pair(0x0304, 0x0102));
  EXPECT_EQ(image_format({'n', 'o', 'p', 'e'}), u"");
  EXPECT_FALSE(image_pixel_size({0xFF, 0xD8, 0xFF, 0x00}).has_value());
  Document doc;
  EXPECT_THROW(add_picture(doc, {'n', 'o', 'p', 'e'}, 10, 10), FormatError);
}

}  // namespace
}  // namespace plimora::hwp
