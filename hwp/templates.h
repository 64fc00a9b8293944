// The sixteen conversion templates: paper (A4, B4), 1 to 4 columns, landscape or portrait,
// with style 1 for answer choices, 바탕글 on Ctrl+1, outline numbering and endnote settings.
#pragma once

#include <string>
#include <vector>

#include "hwp/document.h"

namespace plimora::hwp {

enum class Paper { A4, B4 };

struct TemplateSpec {
  Paper paper = Paper::A4;
  int columns = 1;        // 1..4
  bool landscape = false;
  // "a4_2단_세로.hwp" ("a4_2단_세로.hwpx" for the HWPX form)
  std::string file_name(bool hwpx = false) const;
};

std::vector<TemplateSpec> all_templates();
Document make_template(const TemplateSpec& spec);

// Writes every template into `folder`; returns the paths written. Throws FormatError.
std::vector<std::string> write_templates(const std::string& folder);

}  // namespace plimora::hwp
