// Clean-up of old per-job image folders and the updater's file removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/temp_cleanup.h"
#include "test_support.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;

TEST(TempCleanupTest, RemovesOnlyOldImageFolders) {
  testing::ScratchFolder temp("cleanup");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(25);
  for (const char* name : {"plimora_images_old1", "plimora_images_old2", "other_old", "plimora_images_new"}) {
    fs::create_directories(temp.path() / name / "inner");
    std::ofstream(temp.path() / name / "inner" / "a.png") << "x";
    if (std::string(name).find("old") != std::string::npos) fs::last_write_time(temp.path() / name, old_time);
  }
  std::ofstream(temp.path() / "plimora_images_file") << "not a folder";
  fs::last_write_time(temp.path() / "plimora_images_file", old_time);

  EXPECT_EQ(cleanup_old_image_folders(temp.str()), 2);
  EXPECT_FALSE(fs::exists(temp.path() / "plimora_images_old1"));
  EXPECT_FALSE(fs::exists(temp.path() / "plimora_images_old2"));
  EXPECT_TRUE(fs::exists(temp.path() / "plimora_images_new"));
  EXPECT_TRUE(fs::exists(temp.path() / "other_old"));
  EXPECT_TRUE(fs::exists(temp.path() / "plimora_images_file"));
}

TEST(TempCleanupTest, MissingTemporaryFolderIsLoggedNotThrown) {
  EXPECT_EQ(cleanup_old_image_folders("/nonexistent/plimora-temp"), 0);
  EXPECT_NE(testing::log_text().find("백그라운드 임시 폴더 정리 중 오류: "), std::string::npos);
}

TEST(RemoveFileTest, MissingFileIsNothingAndAPresentOneGoes) {
  testing::ScratchFolder folder("remove");
  EXPECT_NO_THROW(remove_file_if_exists((folder.path() / "missing.exe").u8string()));
  std::ofstream(folder.path() / "Plimupdata.exe.bak") << "x";
  remove_file_if_exists((folder.path() / "Plimupdata.exe.bak").u8string());
  EXPECT_FALSE(fs::exists(folder.path() / "Plimupdata.exe.bak"));
}

TEST(RemoveFileTest, AFailedDeletionReachesTheCaller) {
  testing::ScratchFolder folder("remove-dir");
  fs::create_directories(folder.path() / "busy" / "child");  // a non-empty folder cannot be removed as a file
  EXPECT_THROW(remove_file_if_exists((folder.path() / "busy").u8string()), fs::filesystem_error);
}

}  // namespace
}  // namespace plimora
