// plimora-hwp: inspect HWP files.
//   plimora-hwp records FILE        every record with its tag, level, size and bytes
//   plimora-hwp dump [--json] FILE  the document outline
#include <iostream>
#include <string>

#include "automation/hwp/compound_file.h"
#include "automation/hwp/format_error.h"
#include "automation/hwp/record_dump.h"

namespace {
int usage() {
  std::cerr << "usage: plimora-hwp records FILE | plimora-hwp dump [--json] FILE\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace plimora::hwp;
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "records" && argc == 3) {
      dump_records(read_compound_file(argv[2]), std::cout, 4096);
      return 0;
    }
  } catch (const FormatError& e) {
    std::cerr << "plimora-hwp: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
