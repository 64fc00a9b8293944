#include "hwp/templates.h"

#include "hwp/default_document.h"
#include "hwp/hwp_writer.h"

namespace plimora::hwp {

std::string TemplateSpec::file_name(bool hwpx) const {
  return std::string(paper == Paper::A4 ? "a4" : "b4") + "_" + std::to_string(columns) + "단_" +
         (landscape ? "가로" : "세로") + (hwpx ? ".hwpx" : ".hwp");
}

std::vector<TemplateSpec> all_templates() {
  std::vector<TemplateSpec> out;
  for (Paper paper : {Paper::A4, Paper::B4})
    for (int columns = 1; columns <= 4; ++columns)
      for (bool landscape : {true, false}) out.push_back(TemplateSpec{paper, columns, landscape});
  return out;
}

Document make_template(const TemplateSpec& spec) {
  Document doc = make_default_document();
  Section& s = doc.sections.front();
  PageDef& page = s.def.page;
  page.width = spec.paper == Paper::A4 ? kA4Width : kB4Width;
  page.height = spec.paper == Paper::A4 ? kA4Height : kB4Height;
  page.landscape = spec.landscape;
  // 15 mm sides, 15 mm top and bottom, 10 mm header and footer.
  page.margin_left = page.margin_right = static_cast<uint32_t>(mm_to_units(15));
  page.margin_top = page.margin_bottom = static_cast<uint32_t>(mm_to_units(15));
  page.margin_header = page.margin_footer = static_cast<uint32_t>(mm_to_units(10));
  s.columns.count = static_cast<uint8_t>(spec.columns);
  s.columns.same_width = true;
  s.columns.gap = spec.columns > 1 ? static_cast<int16_t>(mm_to_units(8)) : 0;
  if (spec.columns > 1) {
    s.columns.line_type = 1;  // a thin rule between columns
    s.columns.line_width = 1;
  }
  // Endnotes: 1), 2), ... at the end of the document, numbered through the document.
  NoteShape& en = s.def.endnote;
  en.attr = 0;
  en.prefix = 0;
  en.suffix = u')';
  en.start = 1;
  doc.summary.title = u"Plimora";
  return doc;
}

std::vector<std::string> write_templates(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& spec : all_templates()) {
    const std::string path = folder + "/" + spec.file_name();
    write_hwp(make_template(spec), path);
    paths.push_back(path);
  }
  return paths;
}

}  // namespace plimora::hwp
