// The fixture of the COM tests: the stand-in registered in process or as a local server, a
// fresh call log per test, and the check that every object handed out was released.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/com_automation.h"
#include "standin_host.h"

namespace plimora::wintest {

class ComTest : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override { register_standin(GetParam()); }

  // Makes the object; the stand-in reads `script` when it makes it.
  automation::ComAutomation& start(const StandinScript& script = {}) {
    log_ = std::make_unique<StandinLog>(script);
    hwp_ = std::make_unique<automation::ComAutomation>();
    return *hwp_;
  }
  // Drops the object and checks that the stand-in saw every object go.
  void finish() {
    hwp_.reset();
    ASSERT_TRUE(log_->wait_all_released()) << "objects left alive; log:\n" << joined(log_->lines());
    if (GetParam() == ServerKind::InProcess) {
      EXPECT_EQ(inprocess_live_objects(), 0);
    }
  }
  std::vector<std::string> calls() const { return log_->calls(); }
  std::vector<std::string> trace() const { return interface_trace(log_->lines()); }
  std::vector<std::string> lines() const { return log_->lines(); }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += "  " + l + "\n";
    return s;
  }
  static bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  static std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  std::unique_ptr<StandinLog> log_;
  std::unique_ptr<automation::ComAutomation> hwp_;
};

inline std::string kind_param_name(const ::testing::TestParamInfo<ServerKind>& info) {
  return kind_name(info.param);
}

#define PLIMORA_COM_KINDS(suite)                                                                           \
  INSTANTIATE_TEST_SUITE_P(Kinds, suite,                                                                   \
                           ::testing::Values(::plimora::wintest::ServerKind::InProcess,                    \
                                             ::plimora::wintest::ServerKind::LocalServer),                 \
                           ::plimora::wintest::kind_param_name)

// A file in the temporary folder (UTF-8 path), removed at the end of the scope.
class TempFile {
 public:
  explicit TempFile(const std::string& name);
  ~TempFile();
  const std::string& path() const { return path_; }
  bool exists() const;
  // The file's bytes ("" when missing).
  std::string content() const;

 private:
  std::string path_;
};

}  // namespace plimora::wintest
