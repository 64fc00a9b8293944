// Shared pieces of the engine tests: a recording equation side, a recording picture side,
// a downloader over local files, and trace helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "automation/recording_automation.h"
#include "core/downloader.h"
#include "engine/composer.h"
#include "engine/job_options.h"
#include "engine/loop_guard.h"

namespace plimora::engine::testing {

// Types each equation as one EquationCreate with the fragment, so the trace shows it.
class RecordingEquations : public EquationBackend {
 public:
  void 수식타이핑(automation::HwpAutomation& hwp, equation::TypingHost&, const ustring& fragment, double size,
              int se, const ustring& kind, bool centred) override {
    auto& set = hwp.Prepare("EquationCreate", "HEqEdit");
    set.SetItem("string", S(fragment));
    set.SetItem("size", size);
    set.SetItem("se", static_cast<long long>(se));
    set.SetItem("kind", S(kind));
    if (centred) set.SetItem("centred", true);
    hwp.Execute("EquationCreate", set);
  }
  ustring 수식처리_lite(const ustring& text) override { return U"[lite]" + text; }
  ustring 수식np처리(const ustring& text) override { return text; }
};

// Records each placed picture as an InsertPicture call carrying link and width.
class RecordingPictures : public PicturePlacer {
 public:
  void 이미지(automation::HwpAutomation& hwp, const ustring& link, const ustring& width) override {
    hwp.InsertPicture(S(link) + " | " + S(width), true, 1, false, false, 0, 0, 0);
  }
};

// Serves URLs from a map of URL -> local file; anything else fails like a time-out.
class LocalFileDownloader : public Downloader {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> requests;

  DownloadResult get(const std::string& url, double) override {
    requests.push_back(url);
    DownloadResult r;
    auto it = files.find(url);
    if (it == files.end()) {
      r.error = "timed out: " + url;
      return r;
    }
    std::ifstream in(it->second, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    r.ok = true;
    r.status = 200;
    r.body = body.str();
    return r;
  }
  DownloadResult get_to_file(const std::string& url, const std::string& path, double timeout,
                             std::size_t) override {
    DownloadResult r = get(url, timeout);
    if (!r.ok) return r;
    std::ofstream(path, std::ios::binary) << r.body;
    r.body.clear();
    return r;
  }
};

inline std::string fixture_path(const std::string& name) {
  return std::string(PLIMORA_FIXTURES_DIR) + "/" + name;
}
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The quoted value after `key=` in a trace line, unescaped.
inline std::string quoted_item(const std::string& line, const std::string& key) {
  std::size_t p = line.find(key + "=\"");
  if (p == std::string::npos) return {};
  std::string out;
  for (std::size_t i = p + key.size() + 2; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < line.size()) {
      char n = line[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      out += c;
    }
  }
  return out;
}

// The trace with text insertions shown as "T:text", equations as "E:fragment" and the
// justification before each insertion left out.
inline std::vector<std::string> condensed(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& line : trace) {
    if (line == "Run ParagraphShapeAlignJustify") continue;
    if (line.rfind("Execute InsertText ", 0) == 0) out.push_back("T:" + quoted_item(line, "Text"));
    else if (line.rfind("Execute EquationCreate ", 0) == 0) out.push_back("E:" + quoted_item(line, "string"));
    else out.push_back(line);
  }
  return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "  " + l + "\n";
  return s;
}

// True when `excerpt` occurs as consecutive lines of `trace`.
inline bool has_excerpt(const std::vector<std::string>& trace, const std::vector<std::string>& excerpt) {
  if (excerpt.empty()) return true;
  for (std::size_t i = 0; i + excerpt.size() <= trace.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < excerpt.size() && all; ++k) all = trace[i + k] == excerpt[k];
    if (all) return true;
  }
  return false;
}

#define EXPECT_EXCERPT(trace, ...)                                                            \
  do {                                                                                        \
    std::vector<std::string> excerpt_ = __VA_ARGS__;                                          \
    EXPECT_TRUE(::plimora::engine::testing::has_excerpt(trace, excerpt_))                     \
        << "expected excerpt:\n" << ::plimora::engine::testing::joined(excerpt_) << "in trace:\n" \
        << ::plimora::engine::testing::joined(trace);                                         \
  } while (0)

// A composer over the recording automation, with recording equations and pictures.
struct ComposerHarness {
  JobOptions options;
  automation::RecordingAutomation hwp;
  RecordingEquations equations;
  RecordingPictures pictures;
  RecordingLoopGuard guard;
  Composer composer{hwp, options, equations, &pictures, &guard};

  ComposerHarness() {
    options.pdfid = "job-1";
    options.글통 = 1;  // plain insertions without size shaping, unless a test turns it off
  }
  std::vector<std::string> raw(const std::string& text, double size = 10, const ustring& kind = kKindText,
                               int columns = 0) {
    hwp.clear_trace();
    composer.main출력(U(text), options.단, size, options.se, options.수수, options.영수, kind, columns);
    return hwp.trace();
  }
  std::vector<std::string> compose(const std::string& text, double size = 10) { return condensed(raw(text, size)); }
};

}  // namespace plimora::engine::testing
