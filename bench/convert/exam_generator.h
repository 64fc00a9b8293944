// A generated mathematics exam of many pages, written twice from the same problems: as a
// recognition result (pages of lines with geometry, inline LaTeX, display math, tabular
// tables, figure links) and as Markdown with TeX math for pandoc. The same seed gives the
// same exam byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace plimora::bench {

struct ExamSpec {
  int pages = 300;
  std::uint32_t seed = 20261218;
  // Picture links are this base, then picture_stem + "-" + page + ".jpg" and the region query.
  std::string picture_base = "https://127.0.0.1:8443/img/";
  std::string picture_stem = "bench";
};

struct ExamCounts {
  int problems = 0;
  int lines = 0;
  int inline_formulas = 0;
  int display_formulas = 0;
  int tables = 0;
  int figures = 0;
  int side_by_side_choices = 0;
  int stacked_choices = 0;
};

struct ExamDocument {
  nlohmann::json result;
  std::string markdown;
  ExamCounts counts;
};

ExamDocument generate_exam(const ExamSpec& spec);

// The picture link of a figure region on a page, as the recognition service writes it.
std::string picture_address(const ExamSpec& spec, int page, int left, int top, int width, int height);

}  // namespace plimora::bench
