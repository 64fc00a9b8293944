// make-templates FOLDER: writes the sixteen conversion templates into FOLDER, each as an HWP
// file and as an HWPX package of the same document.
#include <iostream>

#include "hwp/format_error.h"
#include "hwp/hwpx_writer.h"
#include "hwp/templates.h"

int main(int argc, char** argv) {
  using namespace plimora::hwp;
  if (argc != 2) {
    std::cerr << "usage: make-templates FOLDER\n";
    return 2;
  }
  try {
    for (const auto& path : write_templates(argv[1])) std::cout << path << "\n";
    for (const auto& spec : all_templates()) {
      const std::string path = std::string(argv[1]) + "/" + spec.file_name(true);
      write_hwpx(make_template(spec), path);
      std::cout << path << "\n";
    }
  } catch (const FormatError& e) {
    std::cerr << "make-templates: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
