// Writing the generated exam to disk and describing it.
#pragma once

#include <cstddef>
#include <string>

#include "exam_generator.h"

namespace plimora::bench {

struct ExamSizes {
  std::size_t result_bytes = 0;
  std::size_t result_characters = 0;  // code points of the result as written
  std::size_t markdown_bytes = 0;
};

std::size_t code_points(const std::string& utf8);

// The result as compact JSON text (as the service sends it) and the Markdown; throws when a
// file cannot be written.
ExamSizes write_exam(const ExamDocument& doc, const std::string& json_path, const std::string& markdown_path);

// One line per figure of the exam: pages, problems, formulas, tables, pictures, sizes.
std::string describe(const ExamDocument& doc, const ExamSizes& sizes);

}  // namespace plimora::bench
