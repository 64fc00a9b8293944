#include "core/command_line.h"

#include <cstdio>

#include "core/version.h"

namespace plimora {

std::optional<int> answer_help_or_version(int argc, char** argv, const std::string& program, const std::string& usage) {
  if (argc < 2) return std::nullopt;
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(usage.c_str(), stdout);
    if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("%s %s\n", program.c_str(), kVersion);
    std::fflush(stdout);
    return 0;
  }
  return std::nullopt;
}

int command_line_error(const std::string& program, const std::string& what) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), what.c_str(), program.c_str());
  return 2;
}

}  // namespace plimora
