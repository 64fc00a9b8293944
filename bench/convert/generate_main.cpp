// bench_convert_generate: writes the generated exam as a recognition result and as Markdown.
//   bench_convert_generate --json big.json --markdown big.md [--pages 300] [--seed N]
//                          [--picture-base https://127.0.0.1:PORT/img/]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "exam_generator.h"
#include "exam_files.h"

int main(int argc, char** argv) {
  plimora::bench::ExamSpec spec;
  std::string json_path, markdown_path;
  // std::stoi and std::stoul throw on text that is not a number or is out of range. Those errors
  // end in the same message and exit status 1 as the ones thrown here.
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string k = argv[i];
      // Every option takes a value, so this check comes before the name is looked at: an unknown
      // option in last place is reported as needing a value.
      if (i + 1 >= argc) throw std::runtime_error(k + " needs a value");
      const std::string v = argv[++i];
      if (k == "--json") json_path = v;
      else if (k == "--markdown") markdown_path = v;
      else if (k == "--pages") spec.pages = std::stoi(v);
      else if (k == "--seed") spec.seed = static_cast<std::uint32_t>(std::stoul(v));
      else if (k == "--picture-base") spec.picture_base = v;
      else throw std::runtime_error("unknown option " + k);
    }
    // Checked after the loop, so options may come in any order, and before generating, so a bad
    // call writes no file.
    if (json_path.empty() || markdown_path.empty()) throw std::runtime_error("--json and --markdown are required");
    if (spec.pages < 1) throw std::runtime_error("--pages must be at least 1");
    const auto doc = plimora::bench::generate_exam(spec);
    const auto sizes = plimora::bench::write_exam(doc, json_path, markdown_path);
    std::cout << describe(doc, sizes);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_convert_generate: " << e.what() << "\n";
    return 1;
  }
}
