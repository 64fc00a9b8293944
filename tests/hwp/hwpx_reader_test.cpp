// Reading HWPX packages back: the genuine samples beside their HWP twins, our packages beside
// our HWP of the same document, the form told by content, damaged packages refused.
//
// The outlines compared are the whole of `plimora-hwp dump --json` (pages, columns, endnote
// setup, every paragraph's style, alignment, breaks, runs with size and weight, equations,
// tables with their cells, spans and borders, pictures, notes), except the pictures' bin data
// numbers: the package numbers its pictures itself, so a picture is matched by its format,
// byte count and size instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "hwp/builders.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"
#include "hwp/hwpx_package.h"
#include "hwp/hwpx_reader.h"
#include "hwp/hwpx_writer.h"
#include "hwp/outline.h"
#include "tests/hwp/hwp_fixture.h"
#include "tests/support/reference_samples.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("plimora-hwpx-read-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void drop_bin_ids(json& j) {
  if (j.is_object()) {
    if (j.contains("bin_data") && j.contains("bytes")) j.erase("bin_data");
    for (auto& [key, value] : j.items()) drop_bin_ids(value);
  } else if (j.is_array()) {
    for (auto& value : j) drop_bin_ids(value);
  }
}

json comparable(const Document& doc) {
  json j = outline_json(doc);
  drop_bin_ids(j);
  return j;
}

// The first place two outlines differ, for the failure message.
std::string first_difference(const json& a, const json& b) {
  const json patch = json::diff(a, b);
  return patch.empty() ? std::string() : patch.front().dump();
}

TEST(HwpxReader, GenuineSamplesReadWithTheOutlineOfTheirHwpTwins) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(::plimora::testing::hwp_samples_dir())) {
    if (entry.path().extension() != ".hwpx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Document twin = read_hwp(fs::path(entry.path()).replace_extension(".hwp").string());
    const Document doc = read_hwpx(entry.path().string());
    const json want = comparable(twin), got = comparable(doc);
    EXPECT_TRUE(got == want) << first_difference(want, got);
    EXPECT_EQ(doc.bin_data.size(), twin.bin_data.size());
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

// Documents that exercise what the writer writes beyond the fixture: a wide B4 page with three
// unequal columns, a column change, end-of-section endnotes, a footnote, markup characters.
Document wide_unequal_columns() {
  Document doc = testing::make_fixture();
  Section& s = doc.sections.front();
  s.def.page.width = 72852;
  s.def.page.height = 103180;
  s.def.page.landscape = true;
  s.def.page.margin_gutter = 850;
  s.columns.count = 3;
  s.columns.same_width = false;
  s.columns.gap = 0;  // unequal columns keep their gaps beside their widths
  s.columns.widths = {12000, 8000, 9000};
  s.columns.gaps = {1884, 1884, 0};
  s.columns.line_type = 1;
  s.columns.line_width = 2;
  s.def.endnote.attr = 1u << 8;
  s.def.endnote.start = 4;
  s.def.endnote.suffix = u'.';
  s.def.footnote.attr = (2u << 8) | (1u << 10);
  Paragraph p;
  p.char_runs = {CharRun{0, 1}};
  p.insert_text(0, u"x < y & z \"따옴표\" 한글\t끝");
  ColumnDef two;
  two.count = 2;
  two.gap = 1000;
  p.insert_control(p.length(), make_control(two));
  auto note = make_note(NoteKind::Footnote, 1);
  note->as<Note>()->paragraphs.front().insert_text(9, u"각주 내용");
  p.insert_control(p.length(), note);
  s.paragraphs.push_back(std::move(p));
  return doc;
}

struct RoundTripCase {
  const char* name;
  std::function<Document()> make;
};

class HwpxRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(HwpxRoundTrip, OurPackageReadsBackWithTheOutlineOfTheModelAndOfOurHwp) {
  TempDir dir;
  const Document doc = GetParam().make();
  const std::string hwp = (dir.path / "문서.hwp").string(), hwpx = (dir.path / "문서.hwpx").string();
  write_hwp(doc, hwp);
  write_hwpx(doc, hwpx);
  const json model = outline_json(doc);
  const json from_hwp = outline_json(read_hwp(hwp));
  const json from_hwpx = outline_json(read_hwpx(hwpx));
  EXPECT_TRUE(from_hwpx == model) << first_difference(model, from_hwpx);
  EXPECT_TRUE(from_hwpx == from_hwp) << first_difference(from_hwp, from_hwpx);
}

INSTANTIATE_TEST_SUITE_P(Documents, HwpxRoundTrip,
                         ::testing::Values(RoundTripCase{"fixture", [] { return testing::make_fixture(); }},
                                           RoundTripCase{"without_equations",
                                                         [] { return testing::make_fixture({false}); }},
                                           RoundTripCase{"wide_unequal_columns", wide_unequal_columns}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the outline does not show comes back too: placement, margins, note setup, cell layout,
// shapes and picture bytes.
TEST(HwpxReader, FieldsBeyondTheOutlineComeBack) {
  TempDir dir;
  const Document doc = wide_unequal_columns();
  const std::string path = (dir.path / "a.hwpx").string();
  write_hwpx(doc, path);
  const Document back = read_hwpx(path);

  const Section& s = doc.sections.front();
  const Section& b = back.sections.front();
  EXPECT_EQ(b.def.page.margin_gutter, s.def.page.margin_gutter);
  EXPECT_EQ(b.def.page.margin_header, s.def.page.margin_header);
  EXPECT_EQ(b.def.page.width, s.def.page.width);
  EXPECT_TRUE(b.def.page.landscape);
  EXPECT_EQ(b.def.endnote.attr, s.def.endnote.attr);
  EXPECT_EQ(b.def.footnote.attr, s.def.footnote.attr);
  EXPECT_EQ(b.def.endnote.suffix, u'.');
  EXPECT_FALSE(b.columns.same_width);
  ASSERT_EQ(b.columns.widths.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(b.columns.widths[i], s.columns.widths[i], 2) << i;
    EXPECT_NEAR(b.columns.gaps[i], s.columns.gaps[i], 2) << i;
  }
  EXPECT_EQ(b.columns.line_type, s.columns.line_type);
  EXPECT_EQ(b.columns.line_width, s.columns.line_width);

  ASSERT_EQ(back.char_shapes.size(), doc.char_shapes.size());
  for (std::size_t i = 0; i < doc.char_shapes.size(); ++i) {
    EXPECT_EQ(back.char_shapes[i].height, doc.char_shapes[i].height) << i;
    EXPECT_EQ(back.char_shapes[i].bold, doc.char_shapes[i].bold) << i;
    EXPECT_EQ(back.char_shapes[i].font_ids, doc.char_shapes[i].font_ids) << i;
    EXPECT_EQ(back.char_shapes[i].text_color, doc.char_shapes[i].text_color) << i;
  }
  ASSERT_EQ(back.para_shapes.size(), doc.para_shapes.size());
  for (std::size_t i = 0; i < doc.para_shapes.size(); ++i) {
    EXPECT_EQ(back.para_shapes[i].margin_left, doc.para_shapes[i].margin_left) << i;
    EXPECT_EQ(back.para_shapes[i].line_spacing, doc.para_shapes[i].line_spacing) << i;
    EXPECT_EQ(back.para_shapes[i].head, doc.para_shapes[i].head) << i;
  }
  ASSERT_EQ(back.border_fills.size(), doc.border_fills.size());
  for (std::size_t i = 0; i < doc.border_fills.size(); ++i)
    for (int side = 0; side < 4; ++side) {
      EXPECT_EQ(back.border_fills[i].sides[side].type, doc.border_fills[i].sides[side].type) << i;
      EXPECT_EQ(back.border_fills[i].sides[side].width, doc.border_fills[i].sides[side].width) << i;
    }
  ASSERT_EQ(back.bin_data.size(), doc.bin_data.size());
  EXPECT_EQ(back.bin_data.front().bytes, doc.bin_data.front().bytes);
  ASSERT_EQ(back.fonts[kHangul].size(), doc.fonts[kHangul].size());
  EXPECT_EQ(back.fonts[kHangul].front().name, doc.fonts[kHangul].front().name);

  // Objects keep their placement bits, offsets and margins; table cells their layout.
  auto objects = [](const Document& d) {
    std::vector<const Control*> out;
    for (const auto& p : d.sections.front().paragraphs)
      for (const auto& e : p.content)
        if (e.control) out.push_back(e.control.get());
    return out;
  };
  const auto want = objects(doc), got = objects(back);
  ASSERT_EQ(got.size(), want.size());
  int tables = 0, equations = 0, pictures = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i]->value.index(), want[i]->value.index()) << i;
    const ObjectCommon* wc = nullptr;
    const ObjectCommon* gc = nullptr;
    if (const auto* t = want[i]->as<Table>()) {
      const auto* g = got[i]->as<Table>();
      wc = &t->common, gc = &g->common;
      EXPECT_EQ(g->padding, t->padding);
      EXPECT_EQ(g->attr & 7, t->attr & 7);
      ASSERT_EQ(g->cells.size(), t->cells.size());
      for (std::size_t c = 0; c < t->cells.size(); ++c) {
        EXPECT_EQ(g->cells[c].margins, t->cells[c].margins) << c;
        EXPECT_EQ(g->cells[c].height, t->cells[c].height) << c;
        EXPECT_EQ(g->cells[c].list_attr & 0x60, t->cells[c].list_attr & 0x60) << c;
        EXPECT_EQ(g->cells[c].border_fill_id, t->cells[c].border_fill_id) << c;
      }
      ++tables;
    } else if (const auto* q = want[i]->as<Equation>()) {
      const auto* g = got[i]->as<Equation>();
      wc = &q->common, gc = &g->common;
      EXPECT_EQ(g->baseline, q->baseline);
      EXPECT_EQ(g->color, q->color);
      ++equations;
    } else if (const auto* p = want[i]->as<Picture>()) {
      const auto* g = got[i]->as<Picture>();
      wc = &p->common, gc = &g->common;
      EXPECT_EQ(g->original_width, p->original_width);
      EXPECT_EQ(g->original_height, p->original_height);
      EXPECT_EQ(g->bin_data_id, p->bin_data_id);
      ++pictures;
    }
    if (!wc) continue;
    EXPECT_EQ(gc->other_attr, wc->other_attr) << i;
    EXPECT_EQ(gc->treat_as_char, wc->treat_as_char) << i;
    EXPECT_EQ(gc->vertical_offset, wc->vertical_offset) << i;
    EXPECT_EQ(gc->horizontal_offset, wc->horizontal_offset) << i;
    EXPECT_EQ(gc->outer_margins, wc->outer_margins) << i;
    EXPECT_EQ(gc->height, wc->height) << i;
  }
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(equations, 1);
  EXPECT_EQ(pictures, 1);
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The form is told by the content, not by the name.
TEST(HwpxReader, EitherFormIsReadByItsContent) {
  TempDir dir;
  const Document doc = testing::make_fixture();
  write_hwp(doc, (dir.path / "real.hwp").string());
  write_hwpx(doc, (dir.path / "real.hwpx").string());
  write_bytes(dir.path / "package-named.hwp", read_bytes(dir.path / "real.hwpx"));
  write_bytes(dir.path / "compound-named.hwpx", read_bytes(dir.path / "real.hwp"));
  write_bytes(dir.path / "text.hwp", "HWP Document File, but only text\n");
  write_bytes(dir.path / "empty.hwpx", "");
  struct Case {
    const char* name;
    FileForm form;
  } cases[] = {{"real.hwp", FileForm::Hwp},           {"real.hwpx", FileForm::Hwpx},
               {"package-named.hwp", FileForm::Hwpx},  {"compound-named.hwpx", FileForm::Hwp},
               {"text.hwp", FileForm::Unknown},        {"empty.hwpx", FileForm::Unknown},
               {"missing.hwp", FileForm::Unknown}};
  const json want = outline_json(doc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path / c.name).string();
    EXPECT_EQ(file_form(path), c.form);
    if (c.form == FileForm::Unknown) {
      EXPECT_THROW(read_document(path), FormatError);
    } else {
      EXPECT_TRUE(outline_json(read_document(path)) == want);
    }
  }
}

std::vector<PackagePart> our_parts() {
  std::vector<PackagePart> parts;
  for (auto& [name, bytes] : hwpx_parts(testing::make_fixture()))
    parts.push_back(PackagePart{name, name == "mimetype", std::string(bytes.begin(), bytes.end())});
  return parts;
}

// Replaces the first `from` in `text`; a fixture without it fails the test.
void replace_once(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the fixture holds no " << from;
    return;
  }
  text.replace(at, from.size(), to);
}

PackagePart* find(std::vector<PackagePart>& parts, const std::string& name) {
  for (auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

TEST(HwpxReader, DamagedPackagesAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(std::vector<PackagePart>&)> damage;
    const char* message;
  } cases[] = {
      {"no mimetype first", [](auto& parts) { parts.erase(parts.begin()); }, "mimetype"},
      {"another mimetype", [](auto& parts) { parts.front().bytes = "application/zip"; }, "mimetype"},
      {"section cut short",
       [](auto& parts) { find(parts, "Contents/section0.xml")->bytes.resize(200); },
       "section0.xml is not well-formed"},
      {"header missing",
       [](auto& parts) { parts.erase(parts.begin() + (find(parts, "Contents/header.xml") - parts.data())); },
       "without Contents/header.xml"},
      {"no manifest",
       [](auto& parts) { parts.erase(parts.begin() + (find(parts, "Contents/content.hpf") - parts.data())); },
       "without Contents/content.hpf"},
      {"picture listed but missing",
       [](auto& parts) { parts.erase(parts.begin() + (find(parts, "BinData/image1.png") - parts.data())); },
       "without BinData/image1.png"},
      {"header item id past 16 bits",
       [](auto& parts) { replace_once(find(parts, "Contents/header.xml")->bytes, "<hh:charPr id=\"0\"", "<hh:charPr id=\"5000000\""); },
       "id out of range"},
      {"picture ids past 16 bits",
       [](auto& parts) {
         std::string& hpf = find(parts, "Contents/content.hpf")->bytes;
         replace_once(hpf, "id=\"image1\"", "id=\"image65535\"");
         replace_once(hpf, "</opf:manifest>",
                      "<opf:item id=\"another\" href=\"BinData/image1.png\" media-type=\"image/png\" isEmbeded=\"1\"/></opf:manifest>");
       },
       "more pictures than bin data ids allow"},
      {"header without reference lists",
       [](auto& parts) {
         find(parts, "Contents/header.xml")->bytes = "<hh:head xmlns:hh=\"http://www.hancom.co.kr/hwpml/2011/head\"/>";
       },
       "reference lists"},
  };
  ASSERT_NO_THROW(read_hwpx_parts(our_parts()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto parts = our_parts();
    c.damage(parts);
    try {
      read_hwpx_parts(parts);
      ADD_FAILURE() << "read without complaint";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A package is read only within its limits, judged by the sizes it declares before anything is
// inflated: a small file that would inflate past them is refused, not read into memory.
TEST(HwpxReader, PackagesBeyondTheirLimitsAreRefusedBeforeReading) {
  TempDir dir;
  const std::string path = (dir.path / "ours.hwpx").string();
  write_hwpx(testing::make_fixture(), path);
  const auto parts = read_package(path);
  std::uint64_t largest = 0, total = 0;
  for (const auto& p : parts) {
    largest = std::max<std::uint64_t>(largest, p.bytes.size());
    total += p.bytes.size();
  }
  struct Case {
    const char* what;
    PackageLimits limits;
    const char* message;  // nullptr: read
  } cases[] = {
      {"within every limit", {largest, total, static_cast<std::int64_t>(parts.size())}, nullptr},
      {"one part too large", {largest - 1, total, 1000}, "HWPX part too large"},
      {"all parts together too large", {largest, total - 1, 1000}, "HWPX part too large"},
      {"too many parts", {largest, total, static_cast<std::int64_t>(parts.size()) - 1}, "too many parts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      EXPECT_EQ(read_package(path, c.limits).size(), parts.size());
      EXPECT_EQ(c.message, nullptr) << "read without complaint";
    } catch (const FormatError& e) {
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A part naming an outside file as an entity does not bring the file's text into the document.
TEST(HwpxReader, ExternalEntitiesAreNotRead) {
  TempDir dir;
  write_bytes(dir.path / "secret.txt", "SECRET-CONTENT");
  auto parts = our_parts();
  std::string& section = find(parts, "Contents/section0.xml")->bytes;
  const std::string doctype = "<!DOCTYPE hs:sec [<!ENTITY leak SYSTEM \"file://" + (dir.path / "secret.txt").string() + "\">]>";
  section.insert(section.find("?>") + 2, doctype);
  const std::string first_text = "<hp:t>";
  section.insert(section.find(first_text) + first_text.size(), "&leak;");
  Document doc;
  try {
    doc = read_hwpx_parts(parts);
  } catch (const FormatError&) {
    return;  // refusing the part is as good
  }
  for (const auto& p : doc.sections.front().paragraphs)
    EXPECT_EQ(Paragraph(p).text().find(u"SECRET"), std::u16string::npos);
}

}  // namespace
}  // namespace plimora::hwp
