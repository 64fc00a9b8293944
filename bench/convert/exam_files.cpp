#include "exam_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace plimora::bench {

namespace {
void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}
}  // namespace

std::size_t code_points(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

ExamSizes write_exam(const ExamDocument& doc, const std::string& json_path, const std::string& markdown_path) {
  const std::string json = doc.result.dump();
  write(json_path, json);
  write(markdown_path, doc.markdown);
  return {json.size(), code_points(json), doc.markdown.size()};
}

std::string describe(const ExamDocument& doc, const ExamSizes& sizes) {
  const auto& c = doc.counts;
  std::ostringstream s;
  s << "pages:              " << doc.result["pages"].size() << "\n"
    << "problems:           " << c.problems << "\n"
    << "lines:              " << c.lines << "\n"
    << "inline formulas:    " << c.inline_formulas << "\n"
    << "display formulas:   " << c.display_formulas << "\n"
    << "tables:             " << c.tables << "\n"
    << "figures:            " << c.figures << "\n"
    << "choices:            " << c.side_by_side_choices << " side by side, " << c.stacked_choices << " stacked\n"
    << "result:             " << sizes.result_characters << " characters, " << sizes.result_bytes << " bytes\n"
    << "markdown:           " << sizes.markdown_bytes << " bytes\n";
  return s.str();
}

}  // namespace plimora::bench
