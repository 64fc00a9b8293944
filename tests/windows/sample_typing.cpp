#include "sample_typing.h"

#include <fstream>
#include <sstream>

#include "engine/block_typing.h"
#include "engine/composer.h"
#include "engine/equation_bridge.h"
#include "engine/result_reader.h"
#include "equation/replacement_tables.h"

namespace plimora::wintest {

namespace {

// Pictures go in by their link; downloading and cropping is not what is checked here.
class LinkPictures : public engine::PicturePlacer {
 public:
  void 이미지(automation::HwpAutomation& hwp, const ustring& link, const ustring& width) override {
    hwp.InsertPicture(to_utf8(link) + " | " + to_utf8(width), true, 1, false, false, 0, 40, 30);
  }
};

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(PLIMORA_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = {
      {"two_column_exam", "two_column_exam.json", 1, {"단=2", "수수=1"}, {}},
      {"table", "table.json", 1, {"fontz=10"}, {"C1"}},
      {"endnotes", "endnotes.json", 1, {"미주=1", "미뒤=1", "se=1"}, {}},
      {"section_heading", "section_heading.json", 1, {"개요=1", "fontz=11"}, {}},
      {"figure", "figure.json", 1, {"영수=1"}, {}},
  };
  return all;
}

int type_sample(automation::HwpAutomation& hwp, const Sample& sample) {
  engine::JobOptions o = engine::JobOptions::from_assignments(sample.options);
  o.pdfid = "com-" + sample.name;
  equation::ReplacementTables tables(nullptr, "");
  engine::TranslatorEquations equations(tables, o.equation_options());
  LinkPictures pictures;
  engine::RecordingLoopGuard guard;
  engine::Composer composer(hwp, o, equations, &pictures, &guard);
  engine::ReaderContext ctx{o, [&](const ustring& t) { return tables.수식np처리(t); }, &guard};
  const std::string body = read_fixture(sample.fixture);
  if (body.empty()) return -1;
  engine::PageReadResult r = engine::read_pages(engine::parse_result(body), ctx, 0, sample.pages, o.미주, o.단, o.fontz);
  return engine::type_blocks(composer, r.blocks);
}

}  // namespace plimora::wintest
