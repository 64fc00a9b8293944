// The independent npm readers of tests/npm, run from a test through their check scripts in
// tests/hwp, each printing what it found in one file as JSON.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace plimora::hwp::npm_reader {

inline std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

inline std::filesystem::path npm_dir() { return PLIMORA_NPM_DIR; }

// Empty when node and `package` (e.g. "@ohah/hwpjs") are installed, else why not.
inline std::string missing(const std::string& package) {
  if (!std::filesystem::exists(npm_dir() / "node_modules" / std::filesystem::u8path(package)))
    return package + " is not installed: run scripts/setup (npm install in tests/npm)";
  if (run("node --version 2>/dev/null").empty()) return "node is not installed";
  return "";
}

// What `script` (in tests/hwp) prints for `file`; an empty object, and a failure of the running
// test, when that is no JSON.
inline nlohmann::json read(const std::string& script, const std::filesystem::path& file) {
  const std::filesystem::path path = std::filesystem::path(PLIMORA_SOURCE_DIR) / "tests" / "hwp" / script;
  const std::string out =
      run("node '" + path.string() + "' '" + npm_dir().string() + "' '" + file.string() + "' 2>&1");
  try {
    return nlohmann::json::parse(out);
  } catch (const nlohmann::json::exception&) {
    ADD_FAILURE() << script << " could not read " << file << ": " << out;
    return nlohmann::json::object();
  }
}

}  // namespace plimora::hwp::npm_reader
