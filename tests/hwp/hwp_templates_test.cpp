// The sixteen templates the build writes into the program folder, each as HWP and as HWPX,
// carry what the conversion relies on: paper, orientation, columns, style 1, the style on
// Ctrl+1, outline numbering and endnote settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "hwp/default_document.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwpx_reader.h"
#include "hwp/outline.h"
#include "hwp/templates.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

TEST(HwpTemplates, SixteenNamesAsTheConversionAsksForThem) {
  const auto specs = all_templates();
  ASSERT_EQ(specs.size(), 16u);
  EXPECT_EQ((TemplateSpec{Paper::A4, 2, false}.file_name()), "a4_2단_세로.hwp");
  EXPECT_EQ((TemplateSpec{Paper::B4, 4, true}.file_name()), "b4_4단_가로.hwp");
  EXPECT_EQ((TemplateSpec{Paper::B4, 4, true}.file_name(true)), "b4_4단_가로.hwpx");
}

TEST(HwpTemplates, BuiltTemplatesHaveTheirPageSetupAndStyles) {
  for (const bool hwpx : {false, true})
  for (const auto& spec : all_templates()) {
    const fs::path path = fs::path(PLIMORA_TEMPLATE_DIR) / fs::u8path(spec.file_name(hwpx));
    SCOPED_TRACE(spec.file_name(hwpx));
    ASSERT_TRUE(fs::exists(path));
    ASSERT_EQ(file_form(path.string()), hwpx ? FileForm::Hwpx : FileForm::Hwp);
    const Document doc = read_document(path.string());
    if (hwpx) {
      const fs::path twin = fs::path(PLIMORA_TEMPLATE_DIR) / fs::u8path(spec.file_name());
      EXPECT_TRUE(outline_json(doc) == outline_json(read_hwp(twin.string())));
    }
    ASSERT_EQ(doc.sections.size(), 1u);
    const Section& s = doc.sections[0];
    const double narrow = spec.paper == Paper::A4 ? 210.0 : 257.0;
    const double wide = spec.paper == Paper::A4 ? 297.0 : 364.0;
    EXPECT_NEAR(units_to_mm(s.def.page.width), narrow, 0.1);
    EXPECT_NEAR(units_to_mm(s.def.page.height), wide, 0.1);
    EXPECT_EQ(s.def.page.landscape, spec.landscape);
    EXPECT_EQ(s.columns.count, spec.columns);
    if (spec.columns > 1) {
      EXPECT_GT(s.columns.gap, 0);
    }

    // Style 1 exists and differs from style 0; Ctrl+1 applies 바탕글.
    ASSERT_GE(doc.styles.size(), 9u);
    EXPECT_EQ(doc.styles[kStyleBody].name, u"본문");
    EXPECT_NE(doc.styles[1].para_shape_id, doc.styles[0].para_shape_id);
    EXPECT_EQ(doc.style_on_shortcut(1), 0);
    EXPECT_EQ(doc.styles[0].name, u"바탕글");

    // Outline numbering: the section uses a numbering whose levels are numbered, and the
    // outline styles have outline heads at levels 1 to 7.
    ASSERT_GE(s.def.numbering_id, 1);
    ASSERT_LE(s.def.numbering_id, doc.numberings.size());
    EXPECT_EQ(doc.numberings[s.def.numbering_id - 1].levels[0].format, u"^1.");
    for (int level = 0; level < 7; ++level) {
      const ParaShape& ps = doc.para_shapes[doc.styles[kStyleOutline1 + level].para_shape_id];
      EXPECT_EQ(ps.head, HeadType::Outline);
      EXPECT_EQ(ps.level, level);
    }

    // Endnotes 1), 2), ... from 1.
    EXPECT_EQ(s.def.endnote.start, 1);
    EXPECT_EQ(s.def.endnote.suffix, u')');
    EXPECT_EQ(s.def.endnote.attr & 0xFF, 0u);

    // One empty paragraph to type into.
    ASSERT_EQ(s.paragraphs.size(), 1u);
    EXPECT_TRUE(s.paragraphs[0].content.empty());
  }
}

}  // namespace
}  // namespace plimora::hwp
