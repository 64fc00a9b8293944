// The document model's files: a scripted conversion saved and read back with the HWP reader,
// save semantics (modification time, read-only files, Save after SaveAs), Open of templates
// and of the genuine samples, and pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "hwp/default_document.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwpx_reader.h"
#include "hwp/outline.h"
#include "hwp/templates.h"
#include "automation/model/document_model.h"
#include "core/resource_path.h"
#include "docmodel_calls.h"
#include "docmodel_hwpjs.h"
#include "docmodel_inspect.h"
#include "tests/support/reference_samples.h"

using namespace docmodel_calls;
using namespace docmodel_inspect;
using plimora::automation::DocumentModel;
using plimora::automation::HwpError;
using plimora::automation::InsertText;
namespace fs = std::filesystem;

namespace {

class DocModelFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plimora-docmodel-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // A picture file of the given pixel size.
  std::string picture(const std::string& name, int w, int h, const char* format) const {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    const std::string p = path(name);
    EXPECT_TRUE(img.save(QString::fromStdString(p), format));
    return p;
  }

  fs::path dir_;
};

}  // namespace

namespace {
// A conversion's calls: heading, sized text, equations, an endnote, a ruled table with a
// merge and a partial rule, a picture, a column break and the closing page break.
void type_conversion(DocumentModel& m, const std::string& png, bool equations) {
  m.document().sections[0].columns.count = 2;
  prepare_document(m, 10);
  heading(m, "1단원", 14);
  paragraph_break(m);
  endnote(m);
  wording(m, "다음 식 ", 12);
  if (equations) equation(m, "x ^{2} + 1", 12);
  wording(m, " 의 값은?", 12);
  paragraph_break(m);
  create_table(m, 3, 3, 800);
  clear_borders(m);
  column_spec(m, "{|c|c|c|}", 3);
  clear_cells(m);
  multirow(m, 2);
  wording(m, "A", 10, true);
  run(m, "TableRightCell");
  wording(m, "b", 10, true);
  run(m, "TableRightCell");
  if (equations) equation(m, "c", 10);
  if (!equations) wording(m, "c", 10, true);
  row_end(m, 3);
  cline(m, 2, 3, 0);
  run(m, "TableRightCell");
  wording(m, "e", 10, true);
  run(m, "TableRightCell");
  wording(m, "f", 10, true);
  row_end(m, 3);
  wording(m, "g", 10, true);
  bottom_rule(m);
  close_table(m);
  paragraph_break(m);
  ASSERT_TRUE(m.InsertPicture(png, true, 1, false, false, 0, 52.5, 26.25));
  run(m, "BreakColumn");
  wording(m, "둘째 단", 10);
  run(m, "SelectAll");
  run(m, "Cancel");
  m.MovePos(3);
  run(m, "BreakPage");
}

}  // namespace

TEST_F(DocModelFile, ScriptedConversionReadsBack) {
  DocumentModel m;
  const std::string png = picture("fig.png", 620, 310, "PNG");
  type_conversion(m, png, true);
  const std::string out = path("시험지_2025-03-14_1.hwp");
  ASSERT_TRUE(m.SaveAs(out));

  const Document d = plimora::hwp::read_hwp(out);
  ASSERT_EQ(d.sections.size(), 1u);
  EXPECT_EQ(d.sections[0].columns.count, 2);
  auto paras = body(d);
  ASSERT_EQ(paras.size(), 6u);
  EXPECT_EQ(text_of(paras[0]), "1단원");
  EXPECT_TRUE(bold_at(d, paras[0], 0));
  EXPECT_EQ(height_at(d, paras[0], 0), 1400);
  EXPECT_EQ(text_of(paras[1]), "다음 식  의 값은?");
  EXPECT_EQ(height_at(d, paras[1], 8), 1200);  // after the endnote's 8 WCHARs
  EXPECT_FALSE(bold_at(d, paras[1], 8));
  auto notes = controls<Note>(d);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->kind, NoteKind::Endnote);
  EXPECT_EQ(notes[0]->number, 1u);
  auto eqs = controls<Equation>(d);
  ASSERT_EQ(eqs.size(), 1u);
  EXPECT_EQ(utf8(eqs[0]->script), "x ^{2} + 1");
  EXPECT_EQ(eqs[0]->base_unit, 1200u);

  const Table& t = first_table(d);
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(t.cols, 3);
  EXPECT_EQ(t.cells.size(), 8u);
  EXPECT_EQ(t.cell_at(1, 0)->row_span, 2);
  EXPECT_EQ(cell_text(t, 0, 0), "A");
  EXPECT_EQ(cell_text(t, 1, 1), "e");
  EXPECT_EQ(cell_text(t, 2, 0), "g");
  const auto& c_cell = t.cell_at(0, 2)->paragraphs[0].content;
  ASSERT_EQ(c_cell.size(), 1u);
  ASSERT_TRUE(c_cell[0].control);
  EXPECT_EQ(utf8(c_cell[0].control->as<Equation>()->script), "c");
  EXPECT_EQ(side(d, t, 1, 1, kSideTop), 1);
  EXPECT_EQ(side(d, t, 0, 1, kSideTop), 0);
  EXPECT_EQ(side(d, t, 2, 1, kSideBottom), 1);
  EXPECT_EQ(side(d, t, 0, 0, kSideLeft), 1);
  EXPECT_EQ(side(d, t, 0, 2, kSideRight), 1);
  EXPECT_EQ(cell_align(d, t, 1, 2), Align::Justify);  // typed text sets its own alignment
  EXPECT_EQ(cell_align(d, t, 0, 2), Align::Center);   // an equation alone keeps the column's

  auto pics = controls<Picture>(d);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_NEAR(plimora::hwp::units_to_mm(pics[0]->common.width), 52.5, 0.05);
  EXPECT_NEAR(plimora::hwp::units_to_mm(pics[0]->common.height), 26.25, 0.05);
  ASSERT_GE(pics[0]->bin_data_id, 1);
  const BinData& bin = d.bin_data.at(pics[0]->bin_data_id - 1u);
  EXPECT_EQ(bin.kind, BinDataKind::Embedding);
  EXPECT_EQ(utf8(bin.extension), "png");
  EXPECT_EQ(bin.bytes.size(), fs::file_size(png));

  EXPECT_EQ(paras[4].breaks & kBreakColumn, kBreakColumn);
  EXPECT_EQ(text_of(paras[4]), "둘째 단");
  EXPECT_EQ(paras[5].breaks & kBreakPage, kBreakPage);
}

TEST_F(DocModelFile, EverySaveMovesTheModificationTime) {
  DocumentModel m;
  const std::string out = path("a.hwp");
  ASSERT_TRUE(m.SaveAs(out));
  auto t0 = fs::last_write_time(out);
  InsertText(m, "more");
  ASSERT_TRUE(m.Save(out));
  auto t1 = fs::last_write_time(out);
  EXPECT_GT(t1, t0);
  // Even a file stamped in the future (a coarse or skewed clock) moves forward.
  fs::last_write_time(out, t1 + std::chrono::hours(1));
  auto t2 = fs::last_write_time(out);
  ASSERT_TRUE(m.SaveAs(out));
  EXPECT_GT(fs::last_write_time(out), t2);
  EXPECT_EQ(text_of(body(plimora::hwp::read_hwp(out))[0]), "more");
}

TEST_F(DocModelFile, SaveWritesTheFileOfTheLastSaveAs) {
  DocumentModel m;
  EXPECT_FALSE(m.Save(""));  // nothing opened or saved yet
  ASSERT_TRUE(m.SaveAs(path("first.hwp")));
  ASSERT_TRUE(m.SaveAs(path("second.hwp")));
  InsertText(m, "late");
  ASSERT_TRUE(m.Save(path("ignored.hwp")));
  EXPECT_FALSE(fs::exists(path("ignored.hwp")));
  EXPECT_EQ(text_of(body(plimora::hwp::read_hwp(path("second.hwp")))[0]), "late");
  EXPECT_EQ(text_of(body(plimora::hwp::read_hwp(path("first.hwp")))[0]), "");
}

TEST_F(DocModelFile, ReadOnlyFilesAndMissingFoldersAreRefused) {
  DocumentModel m;
  const std::string out = path("ro.hwp");
  ASSERT_TRUE(m.SaveAs(out));
  const auto size = fs::file_size(out);
  const auto stamp = fs::last_write_time(out);
  fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  InsertText(m, "changed text that makes the file longer");
  EXPECT_FALSE(m.SaveAs(out));
  EXPECT_EQ(fs::file_size(out), size);
  EXPECT_EQ(fs::last_write_time(out), stamp);
  EXPECT_TRUE(m.SaveAs(path("ro_1.hwp")));
  EXPECT_FALSE(m.SaveAs(path("no/such/folder/x.hwp")));
  fs::create_directories(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(m.SaveAs(path("locked/x.hwp")));
}

TEST_F(DocModelFile, OpenTemplateKeepsItsPageSetup) {
  const std::string tpl = path("b4_2단_가로.hwp");
  {
    DocumentModel maker;
    auto& sec = maker.document().sections[0];
    sec.def.page.width = plimora::hwp::kB4Width;
    sec.def.page.height = plimora::hwp::kB4Height;
    sec.def.page.landscape = true;
    sec.columns.count = 2;
    InsertText(maker, "template text");
    ASSERT_TRUE(maker.SaveAs(tpl));
  }
  DocumentModel m;
  EXPECT_FALSE(m.Open(path("missing.hwp"), "", "versionwarning:false"));
  ASSERT_TRUE(m.Open(tpl, "", "versionwarning:false"));
  EXPECT_EQ(text_of(body(m.document())[0]), "template text");
  prepare_document(m, 10);
  wording(m, "본문", 10);
  ASSERT_TRUE(m.SaveAs(path("out.hwp")));
  const Document d = plimora::hwp::read_hwp(path("out.hwp"));
  EXPECT_EQ(d.sections[0].def.page.width, plimora::hwp::kB4Width);
  EXPECT_TRUE(d.sections[0].def.page.landscape);
  EXPECT_EQ(d.sections[0].columns.count, 2);
  auto paras = body(d);
  ASSERT_EQ(paras.size(), 1u);
  EXPECT_EQ(text_of(paras[0]), "본문");
  // A file that is not an HWP document does not open and leaves the document alone.
  std::ofstream(path("junk.hwp")) << "not a compound file";
  EXPECT_FALSE(m.Open(path("junk.hwp"), "", ""));
  EXPECT_EQ(text_of(body(m.document())[0]), "본문");
}

// The form saved follows the name: ".hwpx" (any case) is a package, anything else the HWP file;
// a package opens as a template and both forms of one typing read back alike.
TEST_F(DocModelFile, SaveAsWritesTheFormItsNameAsksAndOpensEither) {
  const std::string png = picture("fig.png", 620, 310, "PNG");
  DocumentModel m;
  type_conversion(m, png, true);
  struct Case {
    const char* name;
    plimora::hwp::FileForm form;
  } cases[] = {{"a.hwp", plimora::hwp::FileForm::Hwp},
               {"b.hwpx", plimora::hwp::FileForm::Hwpx},
               {"c.HWPX", plimora::hwp::FileForm::Hwpx},
               {"d.hwpx.hwp", plimora::hwp::FileForm::Hwp}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m.SaveAs(path(c.name)));
    EXPECT_EQ(plimora::hwp::file_form(path(c.name)), c.form);
  }
  const auto hwp = plimora::hwp::outline_json(plimora::hwp::read_hwp(path("a.hwp")));
  EXPECT_TRUE(plimora::hwp::outline_json(plimora::hwp::read_hwpx(path("b.hwpx"))) == hwp);
  // Save keeps the form of the last SaveAs.
  run(m, "BreakPara");
  ASSERT_TRUE(m.Save(""));
  EXPECT_EQ(plimora::hwp::file_form(path("d.hwpx.hwp")), plimora::hwp::FileForm::Hwp);

  DocumentModel opened;
  ASSERT_TRUE(opened.Open(path("b.hwpx"), "", "versionwarning:false"));
  EXPECT_TRUE(plimora::hwp::outline_json(opened.document()) == hwp);
}

// Every document saved by the real word processor, in either form, opens, takes typing and
// saves again in its form.
TEST_F(DocModelFile, GenuineSamplesOpenAndSaveAgain) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const fs::path samples = ::plimora::testing::hwp_samples_dir();
  int count = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".hwp" && ext != ".hwpx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++count;
    DocumentModel m;
    ASSERT_TRUE(m.Open(entry.path().string(), "", "versionwarning:false"));
    m.MovePos(3);
    run(m, "BreakPara");
    wording(m, "추가", 11);
    equation(m, "a over b", 11);
    const std::string out = path(entry.path().stem().string() + "_saved" + ext);
    ASSERT_TRUE(m.SaveAs(out));
    EXPECT_EQ(plimora::hwp::file_form(out), ext == ".hwpx" ? plimora::hwp::FileForm::Hwpx : plimora::hwp::FileForm::Hwp);
    const Document d = plimora::hwp::read_document(out);
    auto paras = body(d);
    ASSERT_FALSE(paras.empty());
    EXPECT_EQ(text_of(paras.back()), "추가");
    EXPECT_EQ(height_at(d, paras.back(), 0), 1100);
  }
  EXPECT_GT(count, 40);
}

// An embedded picture waits for the save outside memory: the document holds none of its
// bytes, yet gives them back whole, and the saved file carries them byte for byte, also when
// the picture's own file is gone before the save.
TEST_F(DocModelFile, PictureBytesWaitForTheSaveOutsideMemory) {
  DocumentModel m;
  std::vector<std::vector<uint8_t>> originals;
  // A BMP is deflated from the store, the others go into stored deflate blocks.
  const std::pair<const char*, const char*> files[] = {{"keep1.png", "PNG"}, {"keep2.jpg", "JPG"}, {"keep3.bmp", "BMP"}};
  for (const auto& [name, format] : files) {
    const std::string file = picture(name, 30 + static_cast<int>(originals.size()) * 7, 20, format);
    std::ifstream in(file, std::ios::binary);
    originals.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_TRUE(m.InsertPicture(file, true, 1, false, false, 0, 30, 20)) << name;
    fs::remove(file);
  }
  const Document& d = m.document();
  ASSERT_EQ(d.bin_data.size(), originals.size());
  for (std::size_t i = 0; i < originals.size(); ++i) {
    EXPECT_TRUE(d.bin_data[i].bytes.empty()) << i;
    EXPECT_EQ(d.bin_data[i].content_size(), originals[i].size()) << i;
    EXPECT_EQ(d.bin_data[i].content(), originals[i]) << i;
  }
  const std::string out = path("pictures_kept.hwp");
  ASSERT_TRUE(m.SaveAs(out));
  const Document back = plimora::hwp::read_hwp(out);
  ASSERT_EQ(back.bin_data.size(), originals.size());
  for (std::size_t i = 0; i < originals.size(); ++i) EXPECT_EQ(back.bin_data[i].bytes, originals[i]) << i;
}

TEST_F(DocModelFile, PicturesAreEmbeddedWithTheirFormat) {
  struct Case {
    const char* name;
    const char* format;
    const char* extension;
  } cases[] = {{"p.png", "PNG", "png"}, {"j.jpg", "JPG", "jpg"}, {"b.bmp", "BMP", "bmp"}};
  DocumentModel m;
  for (const auto& c : cases) {
    const std::string file = picture(c.name, 40, 20, c.format);
    ASSERT_TRUE(m.InsertPicture(file, true, 1, false, false, 0, 50, 20)) << c.name;
  }
  // No size given: the picture's own size at 96 dpi (40 px = 10.58 mm).
  ASSERT_TRUE(m.InsertPicture(path("p.png"), true, 0, false, false, 0, 0, 0));
  const Document& d = m.document();
  auto pics = controls<Picture>(d);
  ASSERT_EQ(pics.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(utf8(d.bin_data.at(pics[i]->bin_data_id - 1u).extension), cases[i].extension);
  EXPECT_NEAR(plimora::hwp::units_to_mm(pics[3]->common.width), 40 * 25.4 / 96, 0.05);

  EXPECT_THROW(m.InsertPicture(path("absent.png"), true, 1, false, false, 0, 10, 10), HwpError);
  std::ofstream(path("text.png")) << "this is no image";
  EXPECT_THROW(m.InsertPicture(path("text.png"), true, 1, false, false, 0, 10, 10), HwpError);
  EXPECT_EQ(controls<Picture>(d).size(), 4u);
}

// The sixteen conversion templates open, keep their page after the worker's preparation, and
// give the choice style and the shortcut-1 style the composer applies.
TEST_F(DocModelFile, ConversionTemplatesOpenAndKeepTheirSetup) {
  for (const auto& spec : plimora::hwp::all_templates()) {
    SCOPED_TRACE(spec.file_name());
    const std::string tpl = plimora::resource_path(spec.file_name());
    ASSERT_TRUE(fs::exists(fs::u8path(tpl))) << tpl;
    DocumentModel m;
    ASSERT_TRUE(m.Open(tpl, "", "versionwarning:false"));
    prepare_document(m, 10, true);
    wording(m, "문제", 10, false, true);
    paragraph_break(m, true);
    apply_style(m, 1);
    wording(m, "① 1 ② 2", 10, false, true);
    paragraph_break(m);
    apply_style(m, 0);
    const std::string out = path("t.hwp");
    ASSERT_TRUE(m.SaveAs(out));
    const Document d = plimora::hwp::read_hwp(out);
    const auto& page = d.sections.at(0).def.page;
    EXPECT_EQ(page.width, spec.paper == plimora::hwp::Paper::A4 ? plimora::hwp::kA4Width : plimora::hwp::kB4Width);
    EXPECT_EQ(page.landscape, spec.landscape);
    EXPECT_EQ(d.sections[0].columns.count, spec.columns);
    auto paras = body(d);
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(text_of(paras[0]), "문제");
    EXPECT_EQ(d.para_shapes[paras[0].para_shape_id].align, Align::Left);
    EXPECT_EQ(paras[1].style_id, 1);
    EXPECT_EQ(paras[2].style_id, 0);
  }
}

// The same conversion, without equations (the published hwpjs cannot read equation records),
// read by the independent reader.
TEST_F(DocModelFile, ScriptedConversionReadsBackWithHwpjs) {
  DocumentModel m;
  type_conversion(m, picture("fig.png", 620, 310, "PNG"), false);
  const std::string out = path("hwpjs.hwp");
  ASSERT_TRUE(m.SaveAs(out));
  const nlohmann::json found = docmodel_hwpjs::read_with_hwpjs(out);
  if (found.is_null()) GTEST_SKIP() << "@ohah/hwpjs or node is not installed (scripts/setup installs them)";

  const auto& paras = found["paragraphs"];
  ASSERT_EQ(paras.size(), 6u) << found.dump();
  EXPECT_EQ(paras[0]["text"], "1단원");
  EXPECT_EQ(paras[1]["text"], "다음 식  의 값은?");
  EXPECT_EQ(paras[4]["text"], "둘째 단");
  EXPECT_EQ(paras[4]["breaks"], nlohmann::json::array({"column"}));
  EXPECT_EQ(paras[5]["breaks"], nlohmann::json::array({"page"}));
  EXPECT_EQ(found["columns"], nlohmann::json::array({2}));
  EXPECT_EQ(found["endnotes"], nlohmann::json::array({" "}));

  ASSERT_EQ(found["tables"].size(), 1u);
  const auto& cells = found["tables"][0];
  ASSERT_EQ(cells.size(), 8u);
  auto cell = [&](int row, int col) -> const nlohmann::json& { return docmodel_hwpjs::cell(cells, row, col); };
  EXPECT_EQ(cell(0, 0)["row_span"], 2);
  EXPECT_EQ(cell(0, 0)["text"], "A");
  EXPECT_EQ(cell(0, 2)["text"], "c");
  EXPECT_EQ(cell(1, 1)["text"], "e");
  EXPECT_EQ(cell(2, 0)["text"], "g");
  const auto fill = [&](int row, int col) { return found["border_fills"][static_cast<int>(cell(row, col)["border_fill"]) - 1]; };
  // Left, right, top, bottom: the partial rule on B2, the rule under the last row, the bars.
  EXPECT_EQ(fill(1, 1), nlohmann::json::array({1, 0, 1, 0}));
  EXPECT_EQ(fill(0, 1), nlohmann::json::array({1, 0, 0, 0}));
  EXPECT_EQ(fill(2, 2), nlohmann::json::array({1, 1, 0, 1}));

  ASSERT_EQ(found["pictures"].size(), 1u);
  EXPECT_EQ(found["pictures"][0]["width"], plimora::hwp::mm_to_units(52.5));
  EXPECT_EQ(found["pictures"][0]["height"], plimora::hwp::mm_to_units(26.25));
  ASSERT_EQ(found["images"].size(), 1u);
}
