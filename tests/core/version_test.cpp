// A program folder's version comes from its VERSION file, else it is the build's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/version.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;

TEST(FolderVersion, TheVersionFileWinsOverTheBuild) {
  const fs::path dir = fs::temp_directory_path() / ("plimora-version-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  const struct {
    std::optional<std::string> file;  // VERSION's content; none: no file
    std::string expected;
  } cases[] = {
      {"25-12-01-2\n", "25-12-01-2"},
      {"  25-12-01-3  trailing words\n", "25-12-01-3"},
      {"", kVersion},
      {"\n \n", kVersion},
      {std::nullopt, kVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("(no file)"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.file) std::ofstream(dir / "VERSION") << *c.file;
    EXPECT_EQ(folder_version(dir.string()), c.expected);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plimora
