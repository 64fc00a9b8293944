// The file-path security module is registered only from the install folder, and only while no
// one but its owner can change the file, the folder or a folder above it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "automation/module_location.h"

namespace plimora::automation {
namespace {

namespace fs = std::filesystem;

// Builds throwaway install trees in a temporary folder and asks module_location_refusal whether
// the module in them may be used. The answer is a reason in words, empty when the module is
// accepted, so the tests compare with "" or look for a fragment of the reason. layout makes a tree
// with chosen modes and returns its install folder; the tests then vary modes, paths or owner.
class ModuleLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("plimora-module-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    // create_directories applies the process's umask, so the mode is set explicitly afterwards:
    // under umask 002 the folder would come out as 0775, a mode refused in the
    // group-writable-folder case.
    fs::create_directories(base_);
    ::chmod(base_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    // An entry is visited before the iterator descends into it, so its mode is loosened first.
    // Otherwise only root could delete the contents of the 0555 folders.
    for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::recursive_directory_iterator(); ++it)
      ::chmod(it->path().c_str(), 0755);
    fs::remove_all(base_, ec);
  }
  // base/parent/program/module.dll with the given modes.
  fs::path layout(const std::string& name, mode_t parent, mode_t program, mode_t module) {
    const fs::path dir = base_ / name / "program";
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement. The file must exist before the
    // modes are set, since a 0555 folder takes no new file except from root.
    std::ofstream(dir / "module.dll") << "MZ";
    ::chmod((dir / "module.dll").c_str(), module);
    ::chmod(dir.c_str(), program);
    ::chmod(dir.parent_path().c_str(), parent);
    return dir;
  }
  fs::path base_;
};

TEST_F(ModuleLocation, FoldersAndFilesOthersCanWriteAreRefused) {
  struct Case {
    const char* name;
    mode_t parent, program, module;
    const char* refusal;  // part of the reason; empty: accepted
  };
  // The write bits are 020 for the group and 002 for others. A sticky parent (01777) is accepted,
  // as others cannot rename or delete entries there that they do not own; a sticky install folder
  // is still refused, as they could add files to it.
  const Case cases[] = {
      {"owner-only", 0755, 0755, 0644, ""},
      {"read-only-everywhere", 0555, 0555, 0444, ""},
      {"sticky-parent", 01777, 0755, 0644, ""},
      {"group-writable-module", 0755, 0755, 0664, "다른 사용자도 쓸 수 있음"},
      {"world-writable-module", 0755, 0755, 0646, "다른 사용자도 쓸 수 있음"},
      {"group-writable-folder", 0755, 0775, 0644, "다른 사용자도 쓸 수 있음"},
      {"world-writable-folder", 0755, 0777, 0644, "다른 사용자도 쓸 수 있음"},
      {"sticky-world-writable-folder", 0755, 01777, 0644, "다른 사용자도 쓸 수 있음"},
      {"world-writable-parent", 0777, 0755, 0644, "다른 사용자도 쓸 수 있음"},
  };
  for (const Case& c : cases) {
    const fs::path dir = layout(c.name, c.parent, c.program, c.module);
    const std::string why = module_location_refusal((dir / "module.dll").string(), dir.string());
    // An empty fragment is found in every string at position 0, so accepted cases compare the
    // whole reason.
    if (*c.refusal == '\0') {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << ": " << why;
    }
  }
}

TEST_F(ModuleLocation, OnlyARegularFileDirectlyInTheInstallFolderCounts) {
  const fs::path dir = layout("install", 0755, 0755, 0644);
  const std::string module = (dir / "module.dll").string();
  fs::create_directories(base_ / "elsewhere");
  ::chmod((base_ / "elsewhere").c_str(), 0755);
  std::ofstream(base_ / "elsewhere" / "module.dll") << "MZ";
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "module.dll") << "MZ";
  fs::create_symlink(base_ / "elsewhere" / "module.dll", dir / "linked.dll");
  fs::create_directories(dir / "folder.dll");
  struct Case {
    std::string module, install;
    const char* refusal;
  };
  // The module's parent must be the install folder itself: a module one level deeper is refused,
  // and so is an install folder below the module's own.
  const Case cases[] = {
      {module, dir.string(), ""},
      {module, (dir / "." / "").string(), ""},  // the same folder spelt otherwise
      {(base_ / "elsewhere" / "module.dll").string(), dir.string(), "밖의 모듈"},
      {(dir / "sub" / "module.dll").string(), dir.string(), "밖의 모듈"},
      {module, (dir / "sub").string(), "밖의 모듈"},
      {(dir / "linked.dll").string(), dir.string(), "링크"},
      {(dir / "folder.dll").string(), dir.string(), "일반 파일이 아닙니다"},
      {(dir / "missing.dll").string(), dir.string(), "모듈 파일이 없습니다"},
      {module, "", "설치 폴더를 알 수 없습니다"},
  };
  for (const Case& c : cases) {
    const std::string why = module_location_refusal(c.module, c.install);
    if (*c.refusal == '\0') {
      EXPECT_EQ(why, "") << c.module << " in " << c.install;
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.module << " in " << c.install << ": " << why;
    }
  }
}

TEST_F(ModuleLocation, AnotherUsersFileOrFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const uid_t nobody = 65534;
  const fs::path mine = layout("file", 0755, 0755, 0644);
  ASSERT_EQ(::chown((mine / "module.dll").c_str(), nobody, nobody), 0);
  EXPECT_NE(module_location_refusal((mine / "module.dll").string(), mine.string()).find("다른 사용자의 것"),
            std::string::npos);
  // A fresh tree, so that here the module stays with the running user and only its folder changes
  // hands.
  const fs::path theirs = layout("folder", 0755, 0755, 0644);
  ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
  EXPECT_NE(module_location_refusal((theirs / "module.dll").string(), theirs.string()).find("다른 사용자의 것"),
            std::string::npos);
}

}  // namespace
}  // namespace plimora::automation
