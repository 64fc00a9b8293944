// make-templates FOLDER: writes the sixteen HWP conversion templates into FOLDER.
#include <iostream>

#include "hwp/format_error.h"
#include "hwp/templates.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-templates FOLDER\n";
    return 2;
  }
  try {
    for (const auto& path : plimora::hwp::write_templates(argv[1])) std::cout << path << "\n";
  } catch (const plimora::hwp::FormatError& e) {
    std::cerr << "make-templates: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
