// Reading a saved document with the independent reader @ohah/hwpjs (hwpjs_check.js).
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace docmodel_hwpjs {

inline std::string run_command(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// What hwpjs_check.js prints for the file; null when node or @ohah/hwpjs is not installed.
inline nlohmann::json read_with_hwpjs(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path npm = PLIMORA_NPM_DIR;
  if (!fs::exists(npm / "node_modules" / "@ohah" / "hwpjs") || run_command("node --version 2>/dev/null").empty())
    return nullptr;
  const fs::path script = fs::path(PLIMORA_SOURCE_DIR) / "tests" / "hwp" / "hwpjs_check.js";
  const std::string out = run_command("node '" + script.string() + "' '" + npm.string() + "' '" + file + "' 2>&1");
  auto found = nlohmann::json::parse(out, nullptr, false);
  if (found.is_discarded()) throw std::runtime_error("hwpjs: " + out);
  return found;
}

// The text the hwp.js viewer renders for the file in headless Chromium (hwpjs_viewer.js),
// with a screenshot of the first page when `screenshot` is given; null when node, hwp.js or
// chromium is not installed.
inline nlohmann::json render_with_hwp_js(const std::string& file, const std::string& screenshot = {}) {
  namespace fs = std::filesystem;
  const fs::path npm = PLIMORA_NPM_DIR;
  if (!fs::exists(npm / "node_modules" / "hwp.js") || run_command("node --version 2>/dev/null").empty() ||
      run_command("command -v chromium 2>/dev/null").empty())
    return nullptr;
  const fs::path script = fs::path(PLIMORA_SOURCE_DIR) / "tests" / "hwp" / "hwpjs_viewer.js";
  std::string command = "node '" + script.string() + "' '" + npm.string() + "' '" + file + "'";
  if (!screenshot.empty()) command += " '" + screenshot + "'";
  const std::string out = run_command(command + " 2>&1");
  auto found = nlohmann::json::parse(out, nullptr, false);
  if (found.is_discarded()) throw std::runtime_error("hwp.js viewer: " + out);
  return found;
}

// The cell at (row, col) of a table as hwpjs_check.js lists it.
inline const nlohmann::json& cell(const nlohmann::json& cells, int row, int col) {
  for (const auto& c : cells)
    if (c["row"] == row && c["col"] == col) return c;
  throw std::runtime_error("no cell " + std::to_string(row) + "," + std::to_string(col));
}

}  // namespace docmodel_hwpjs
