// --help and --version, answered the same way by every program, and the one line that reports a
// wrong command line.
#pragma once

#include <optional>
#include <string>

namespace plimora {

// When the first argument is --help (or -h) or --version, prints the usage or
// "<program> <version>" on standard output and returns 0, the exit code; otherwise nothing.
std::optional<int> answer_help_or_version(int argc, char** argv, const std::string& program, const std::string& usage);

// Prints "<program>: <what> (see <program> --help)" on standard error; returns 2, the exit code
// of a wrong command line.
int command_line_error(const std::string& program, const std::string& what);

}  // namespace plimora
