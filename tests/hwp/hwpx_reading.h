// Reading HWPX parts back with libxml2, for tests of our packages and of the genuine samples.
#pragma once

#include <string>
#include <vector>

namespace plimora::hwp::testing {

// What a section part holds, read from its XML.
struct HwpxSection {
  // Text of every top-level paragraph (tabs as U+0009, line breaks as U+000A); text inside
  // tables and notes belongs to their own paragraphs and is left out.
  std::vector<std::string> texts;
  int tables = 0;
  int cells = 0;
  int equations = 0;
  int pictures = 0;
  int column_breaks = 0;
  int page_breaks = 0;
  std::vector<std::string> scripts;     // equation scripts in order
  std::vector<std::string> fonts;       // equation fonts in order
  std::vector<int> base_units;          // equation sizes in order
  std::vector<int> column_counts;       // colPr colCount in order
  std::vector<std::string> cell_texts;  // text of every table cell, in order
};

bool well_formed(const std::string& xml);
// Throws std::runtime_error when the part is no well-formed XML.
HwpxSection read_section(const std::string& xml);
// Elements named `local_name` (any namespace) anywhere in the part.
int count_elements(const std::string& xml, const std::string& local_name);
// The href of every item of content.hpf's manifest.
std::vector<std::string> manifest_hrefs(const std::string& content_hpf);

}  // namespace plimora::hwp::testing
