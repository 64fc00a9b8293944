// Running a program as a child with its output in files, timed on the wall clock, with the
// peak resident memory the kernel reports for it.
#pragma once

#include <string>
#include <vector>

namespace plimora::bench {

struct ChildRun {
  int exit_code = -1;  // 128 + signal when killed by one
  double seconds = 0;
  double cpu_seconds = 0;  // user + system
  long peak_kb = 0;  // maximum resident set size of the program itself
};

// argv[0] is the program (looked up in PATH when it holds no "/"); extra_env entries
// "NAME=VALUE" are added to this process's environment; standard input reads stdin_file.
// Throws when the program cannot start. Several threads may run children at once.
ChildRun run_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                   const std::string& stdout_file, const std::string& stderr_file,
                   const std::string& stdin_file = "/dev/null");

}  // namespace plimora::bench
