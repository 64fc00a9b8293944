// Every program answers --help with its usage and --version with the version, on standard output
// and with exit code 0; a command-line program answers an unknown option with one line on
// standard error and exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/version.h"

namespace {

namespace fs = std::filesystem;

struct Answer {
  int code = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program of the build with one argument, with no display.
Answer run(const std::string& program, const std::string& argument) {
  const fs::path dir = fs::temp_directory_path() / ("plimora-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out", err = dir / "err";
  const std::string command = "env -u DISPLAY QT_QPA_PLATFORM=minimal PLIMORA_RESOURCE_DIR=" + dir.string() + " '" +
                              (fs::path(PLIMORA_BINARY_DIR) / "bin" / program).string() + "' '" + argument + "' >" +
                              out.string() + " 2>" + err.string() + " </dev/null";
  const int status = std::system(command.c_str());
  Answer r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  fs::remove_all(dir);
  return r;
}

const std::array<const char*, 8> kPrograms = {"plimora",        "plimora-convert", "plimora-backend",     "plimora-recognizer",
                                              "plimora-config", "plimora-hwp",     "plimora-screenshots", "plimora-updater"};

TEST(CommandLine, EveryProgramAnswersHelpAndVersionOnStandardOutput) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const Answer help = run(program, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage:", 0), 0u) << help.out;
    EXPECT_NE(help.out.find(program), std::string::npos);
    EXPECT_EQ(help.err, "");
    const Answer version = run(program, "--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string(program) + " " + plimora::kVersion + "\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST(CommandLine, AnUnknownOptionIsOneLineOnStandardErrorAndCodeTwo) {
  for (const char* program : kPrograms) {
    if (std::string(program) == "plimora" || std::string(program) == "plimora-screenshots") continue;  // windows
    SCOPED_TRACE(program);
    const Answer r = run(program, "--no-such-option");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind(std::string(program) + ": ", 0), 0u) << r.err;
  }
}

}  // namespace
