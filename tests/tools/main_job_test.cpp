#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/signed_file.h"
#include "tests/automation/docmodel_hwpjs.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

std::string capture(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The README's main job: the sample PDF through the local back end and recognition service to
// a saved document, read back.
TEST(MainJob, SamplePdfBecomesADocumentWithEquationsChoicesTableAndPicture) {
  const fs::path state = fs::temp_directory_path() / ("plimora-main-job-" + std::to_string(::getpid()));
  fs::remove_all(state);
  const std::string env = "PLIMORA_BUILD_DIR='" + std::string(PLIMORA_BINARY_DIR) + "' PLIMORA_LOCAL_DIR='" +
                          state.string() + "' PLIMORA_BACKEND_PORT=" +
                          std::to_string(plimora::testing::free_loopback_port()) +
                          " PLIMORA_RECOGNIZER_PORT=" + std::to_string(plimora::testing::free_loopback_port()) +
                          " PLIMORA_DNS_PORT=" + std::to_string(plimora::testing::free_loopback_port()) +
                          " PLIMORA_SMTP_PORT=" + std::to_string(plimora::testing::free_loopback_port());
  int status = -1;
  const std::string out = capture(env + " '" + PLIMORA_SOURCE_DIR + "/scripts/main-job' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  const auto at = out.find("문서: ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string doc = out.substr(at + 8, out.find('\n', at) - at - 8);
  ASSERT_TRUE(fs::exists(doc)) << doc;
  EXPECT_EQ(fs::path(doc).parent_path(), state / "out");

  const std::string json = capture("'" + std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-hwp' dump --json '" + doc + "'", &status);
  ASSERT_EQ(status, 0);
  const auto d = nlohmann::json::parse(json);
  ASSERT_EQ(d["sections"].size(), 1u);
  const auto& section = d["sections"][0];
  EXPECT_EQ(section["columns"], 2);
  std::vector<std::string> scripts;
  std::string text;
  int tables = 0, pictures = 0, column_breaks = 0;
  for (const auto& p : section["paragraphs"]) {
    for (const auto& r : p.value("runs", nlohmann::json::array())) text += r.value("text", "");
    for (const auto& e : p.value("equations", nlohmann::json::array())) scripts.push_back(e["script"]);
    tables += static_cast<int>(p.value("tables", nlohmann::json::array()).size());
    pictures += static_cast<int>(p.value("pictures", nlohmann::json::array()).size());
    for (const auto& b : p.value("breaks", nlohmann::json::array())) column_breaks += b == "column";
  }
  auto has_script = [&](const std::string& s) { return std::find(scripts.begin(), scripts.end(), s) != scripts.end(); };
  EXPECT_TRUE(has_script("f(x)=x^{2}+3x")) << json;
  EXPECT_TRUE(has_script("{1}over{2}+{1}over{3}")) << json;
  EXPECT_TRUE(has_script("root{16}+root{9}")) << json;
  for (const char* choice : {"①", "②", "③", "④", "⑤"}) EXPECT_NE(text.find(choice), std::string::npos) << choice;
  EXPECT_NE(text.find("다음 표를 보고"), std::string::npos);
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(pictures, 1);
  EXPECT_GE(column_breaks, 1);  // the second source column starts a new column

  // Another program opens it too: the hwp.js viewer, in a browser, draws the first line of
  // text and the picture (PLIMORA_SCREENSHOT_DIR, else the build folder, keeps the page).
  std::string first_line;
  for (const auto& p : section["paragraphs"]) {
    for (const auto& r : p.value("runs", nlohmann::json::array())) first_line += r.value("text", "");
    first_line.erase(0, first_line.find_first_not_of(" \t"));
    first_line.erase(first_line.find_last_not_of(" \t") + 1);
    if (!first_line.empty()) break;
  }
  ASSERT_FALSE(first_line.empty()) << json;
  const char* shots = std::getenv("PLIMORA_SCREENSHOT_DIR");
  const std::string screenshot = (fs::path(shots ? shots : PLIMORA_BINARY_DIR) / "hwpjs-main-job.png").string();
  fs::remove(screenshot);
  const nlohmann::json rendered = docmodel_hwpjs::render_with_hwp_js(doc, screenshot);
  if (rendered.is_null()) {
    ADD_FAILURE() << "hwp.js, node or chromium is not installed (scripts/setup installs them)";
  } else {
    EXPECT_FALSE(rendered.contains("error")) << rendered.value("error", "");
    EXPECT_NE(rendered.value("text", "").find(first_line), std::string::npos)
        << "\"" << first_line << "\" not in\n" << rendered.value("text", "");
    EXPECT_EQ(rendered.value("pictures", 0), 1);
    EXPECT_TRUE(fs::exists(screenshot) && fs::file_size(screenshot) > 10000u) << screenshot;
  }

  // The replacement file the back end served is the build's, signed with the deployment's key.
  const std::string rules = slurp(state / "latex_replacements.json");
  EXPECT_EQ(rules, slurp(fs::path(PLIMORA_BINARY_DIR) / "bin" / "latex_replacements.json"));
  std::string key = slurp(state / "release.pub");
  while (!key.empty() && key.back() == '\n') key.pop_back();
  EXPECT_EQ(plimora::release::detached_signature_refusal(rules, slurp(state / "latex_replacements.json.sig"), key), "");

  // The same job saved as HWPX reads back with the same outline.
  const std::string out_hwpx = capture(env + " '" + PLIMORA_SOURCE_DIR + "/scripts/main-job' --format hwpx 2>&1", &status);
  ASSERT_EQ(status, 0) << out_hwpx;
  const auto at_hwpx = out_hwpx.find("문서: ");
  ASSERT_NE(at_hwpx, std::string::npos) << out_hwpx;
  const std::string package = out_hwpx.substr(at_hwpx + 8, out_hwpx.find('\n', at_hwpx) - at_hwpx - 8);
  EXPECT_EQ(fs::path(package).extension(), ".hwpx");
  ASSERT_TRUE(fs::exists(package)) << package;
  const std::string json_hwpx =
      capture("'" + std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-hwp' dump --json '" + package + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(nlohmann::json::parse(json_hwpx) == d) << json_hwpx;

  // The independent reader finds the document's first text line in the package.
  const fs::path npm = fs::path(PLIMORA_SOURCE_DIR) / "tests" / "npm";
  if (fs::exists(npm / "node_modules" / "@ssabrojs" / "hwpxjs")) {
    {
      std::ofstream(state / "outline.json") << json;
    }
    const std::string found =
        capture("node '" + std::string(PLIMORA_SOURCE_DIR) + "/tests/hwp/hwpxjs_check.mjs' '" + npm.string() + "' '" +
                    package + "' > '" + (state / "hwpxjs.json").string() + "' && python3 '" + PLIMORA_SOURCE_DIR +
                    "/tests/tools/hwpx_first_line.py' '" + (state / "outline.json").string() + "' '" +
                    (state / "hwpxjs.json").string() + "' 2>&1",
                &status);
    EXPECT_EQ(status, 0) << found;
  }
  fs::remove_all(state);
}

// scripts/publish-release rules: another replacement file for the local back end, signed with the
// deployment's key, kept by later starts of the local services.
TEST(PublishRules, SignsTheFileWithTheReleaseKeyAndRefusesWhatIsNotJson) {
  const fs::path state = fs::temp_directory_path() / ("plimora-publish-rules-" + std::to_string(::getpid()));
  fs::remove_all(state);
  fs::create_directories(state);
  const std::string bin = std::string(PLIMORA_BINARY_DIR) + "/bin";
  const std::string env = "PLIMORA_BUILD_DIR='" + std::string(PLIMORA_BINARY_DIR) + "' PLIMORA_LOCAL_DIR='" + state.string() + "' ";
  int status = -1;
  std::string key = capture("'" + bin + "/plimora-updater' keygen '" + (state / "release.key").string() + "'", &status);
  ASSERT_EQ(status, 0);
  while (!key.empty() && key.back() == '\n') key.pop_back();
  const fs::path rules = state / "mine.json";
  std::ofstream(rules) << R"({"version": "local-2", "lite_mode_replacements": {"\\alpha": "a"}})";
  const std::string script = "'" + std::string(PLIMORA_SOURCE_DIR) + "/scripts/publish-release' rules ";
  const std::string out = capture(env + script + "'" + rules.string() + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(slurp(state / "latex_replacements.json"), slurp(rules));
  EXPECT_EQ(plimora::release::detached_signature_refusal(slurp(rules), slurp(state / "latex_replacements.json.sig"), key), "");
  EXPECT_TRUE(fs::exists(state / "latex_replacements.published"));

  std::ofstream(rules) << "{not json";
  capture(env + script + "'" + rules.string() + "' 2>&1", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(slurp(state / "latex_replacements.json"), "{not json");  // the published one stays
  fs::remove_all(state);
}
