// plimora-hwp: inspect HWP and HWPX files.
//   plimora-hwp records FILE        every record with its tag, level, size and bytes
//   plimora-hwp dump [--json] FILE  the document outline (HWP or HWPX, told by content)
//   plimora-hwp stream FILE NAME    the raw bytes of one stream
#include <iostream>
#include <string>

#include "core/command_line.h"
#include "hwp/compound_file.h"
#include "hwp/format_error.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwpx_reader.h"
#include "hwp/outline.h"
#include "hwp/record_dump.h"

namespace {
constexpr char kUsage[] =
    "usage: plimora-hwp records FILE        every record with its tag, level, size and bytes\n"
    "       plimora-hwp dump [--json] FILE  the document outline (HWP or HWPX)\n"
    "       plimora-hwp stream FILE NAME    the raw bytes of one stream\n";
int usage() { return plimora::command_line_error("plimora-hwp", "expected records FILE, dump [--json] FILE or stream FILE NAME"); }
}  // namespace

int main(int argc, char** argv) {
  using namespace plimora::hwp;
  if (auto done = plimora::answer_help_or_version(argc, argv, "plimora-hwp", kUsage)) return *done;
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "stream" && argc == 4) {
      const auto streams = read_compound_file(argv[2]);
      auto it = streams.find(argv[3]);
      if (it == streams.end()) throw FormatError(std::string("no stream ") + argv[3]);
      std::cout.write(reinterpret_cast<const char*>(it->second.data()), static_cast<std::streamsize>(it->second.size()));
      return 0;
    }
    if (command == "dump" && (argc == 3 || (argc == 4 && std::string(argv[2]) == "--json"))) {
      const Document doc = read_document(argv[argc - 1]);
      if (argc == 4) std::cout << outline_json(doc).dump(2) << "\n";
      else std::cout << outline_text(doc);
      return 0;
    }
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
