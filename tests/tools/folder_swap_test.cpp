// The updater's folder exchange: afterwards the program folder holds the new version and the
// staging folder the old one; on Windows (two renames) a power cut after either rename is
// completed by finish_exchange. Runs on Linux and, in the Windows check, under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/plimora-updater/folder_swap.h"

namespace plimora::updater {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PowerCut {};

class FolderSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("plimora-swap-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base_);
    program_ = base_ / "Plimora";
    staging_ = base_ / ".Plimora.new";
    for (const auto& [dir, version] : {std::pair{program_, "old"}, std::pair{staging_, "new"}}) {
      fs::create_directories(dir / "sub");
      std::ofstream(dir / "VERSION") << version;
      std::ofstream(dir / "sub" / "data.txt") << std::string(5000, version[0]);
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  // Both versions whole: the new one at the program folder's path, the old one staged.
  void expect_exchanged() {
    EXPECT_EQ(read(program_ / "VERSION"), "new");
    EXPECT_EQ(read(program_ / "sub" / "data.txt"), std::string(5000, 'n'));
    EXPECT_EQ(read(staging_ / "VERSION"), "old");
    EXPECT_EQ(read(staging_ / "sub" / "data.txt"), std::string(5000, 'o'));
    EXPECT_FALSE(fs::exists(swap_path(program_.u8string())));
  }
  fs::path base_, program_, staging_;
};

TEST_F(FolderSwap, TheVersionsChangePlaces) {
  std::vector<std::string> steps;
  exchange_folders(program_.u8string(), staging_.u8string(), [&](const char* s) { steps.emplace_back(s); });
  expect_exchanged();
#ifdef _WIN32
  EXPECT_EQ(steps, (std::vector<std::string>{"old-moved", "new-moved"}));
#else
  EXPECT_TRUE(steps.empty());  // one rename, nothing in between
#endif
  EXPECT_FALSE(finish_exchange(program_.u8string(), staging_.u8string()));
  expect_exchanged();
}

#ifdef _WIN32
TEST_F(FolderSwap, APowerCutBetweenTheRenamesIsCompletedAtTheNextStart) {
  for (const char* cut_after : {"old-moved", "new-moved"}) {
    SCOPED_TRACE(cut_after);
    SetUp();
    EXPECT_THROW(exchange_folders(program_.u8string(), staging_.u8string(),
                                  [&](const char* s) {
                                    if (std::string(s) == cut_after) throw PowerCut{};
                                  }),
                 PowerCut);
    EXPECT_TRUE(fs::exists(swap_path(program_.u8string())));
    // An exchange is not started over an unfinished one.
    EXPECT_THROW(exchange_folders(program_.u8string(), staging_.u8string()), std::runtime_error);
    EXPECT_TRUE(finish_exchange(program_.u8string(), staging_.u8string()));
    expect_exchanged();
  }
}
#endif

TEST_F(FolderSwap, AMissingStagedVersionLeavesTheProgramFolderAlone) {
  fs::remove_all(staging_);
  EXPECT_THROW(exchange_folders(program_.u8string(), staging_.u8string()), std::runtime_error);
  EXPECT_EQ(read(program_ / "VERSION"), "old");
  EXPECT_EQ(read(program_ / "sub" / "data.txt"), std::string(5000, 'o'));
  EXPECT_FALSE(fs::exists(swap_path(program_.u8string())));
}

}  // namespace
}  // namespace plimora::updater
