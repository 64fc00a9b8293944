#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/resource_path.h"

using namespace plimora;

namespace {
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = log_path();
    path_ = (std::filesystem::temp_directory_path() / ("plimora-log-" + std::to_string(::getpid()))).string();
    std::filesystem::remove(path_);
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    log_open(previous_);
  }
  std::string previous_, path_;
};
}  // namespace

TEST(LogFormat, StampLevelAndMessage) {
  std::string line = format_log_line(1710411721123LL, LogLevel::Warning, "메시지");
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,123 - WARNING - 메시지)"))) << line;
  EXPECT_NE(format_log_line(5, LogLevel::Error, "x").find(",005 - ERROR - x"), std::string::npos);
}

TEST_F(LogFile, RunStartsWithVersionAndKeepsWarningsAndAbove) {
  log_open(path_);
  log_info("not kept");
  log_warning("경고 하나");
  log_error("오류 하나");
  log_critical("치명");
  log_open(path_);  // a second run appends
  auto lines = read_lines(path_);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find(" - WARNING - 버전: 25-11-18-1"), std::string::npos);
  EXPECT_NE(lines[1].find(" - WARNING - 경고 하나"), std::string::npos);
  EXPECT_NE(lines[2].find(" - ERROR - 오류 하나"), std::string::npos);
  EXPECT_NE(lines[3].find(" - CRITICAL - 치명"), std::string::npos);
  EXPECT_NE(lines[4].find("버전: "), std::string::npos);
}

TEST_F(LogFile, LinesFromManyThreadsNeverInterleave) {
  log_open(path_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log_warning("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  auto lines = read_lines(path_);
  ASSERT_EQ(lines.size(), 1u + 8 * 200);
  std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - WARNING - (버전: .*|thread \d line \d+))");
  for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, shape)) << l;
}

TEST(ResourcePath, JoinsTheResourceFolder) {
  std::string before = resource_dir();
  set_resource_dir("/opt/plimora");
  EXPECT_EQ(resource_path("Plimora.ui"), "/opt/plimora/Plimora.ui");
  EXPECT_EQ(resource_path("a4_2단_세로.hwp"), "/opt/plimora/a4_2단_세로.hwp");
  set_resource_dir(before);
}
