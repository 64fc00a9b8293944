// plimora-updater against the real update server: a newer release replaces the program folder
// whole; a power cut after any step leaves one whole version and the next run finishes; refused
// releases and a full disk leave the old version as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/tools/update_server.h"
#include "tools/plimora-updater/installer.h"

namespace plimora::update_test {
namespace {

namespace fs = std::filesystem;
const std::string kOld = "25-11-18-1";
const std::string kNew = "25-11-19-1";

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<UpdateServer>();
    if (!server_->available()) GTEST_SKIP() << server_->skip_reason();
    base_ = std::string(PLIMORA_BINARY_DIR) + "/test-install/" + std::to_string(getpid());
    fs::remove_all(base_);
    install_old();
  }
  void TearDown() override {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  std::string program() const { return base_ + "/Plimora"; }
  void install_old() {
    fs::remove_all(base_);
    fs::create_directories(program() + "/sub");
    fs::create_directories(program() + "/Plim완료");
    write_file(program() + "/plimora", "#!/bin/sh\n");
    write_file(program() + "/VERSION", kOld + "\n");
    write_file(program() + "/Plimora.ui", "form of " + kOld);
    write_file(program() + "/sub/data.txt", std::string(200000, 'v'));
    write_file(program() + "/Zibapp.log", "the user's log\n");
    write_file(program() + "/Plim완료/시험.hwp", "a document");
    write_file(program() + "/secure_config.json", server_->settings_json());
    fs::copy_file(std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-updater", program() + "/plimora-updater");
  }
  // Runs the installed updater; its wait status.
  int run_updater(const std::string& env = "") {
    return std::system(("cd / && PLIMORA_UPDATER_NO_RESTART=1 " + env + " '" + program() + "/plimora-updater' 2>/dev/null").c_str());
  }
  // The version whose files the folder holds whole, or "" when it holds neither whole.
  std::string whole_version() const {
    const std::string v = updater::installed_version(program());
    if (read_all(program() + "/Plimora.ui") != "form of " + v) return "";
    if (!fs::exists(program() + "/plimora") || fs::file_size(program() + "/sub/data.txt") != 200000) return "";
    return v;
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const char* suffix : {".new", ".old", ".download", ".download.signed"})
      if (fs::exists(base_ + "/.Plimora" + suffix)) out.push_back(suffix);
    return out;
  }
  std::string error_text() const { return read_all(program() + "/plimora-update-error.txt"); }

  std::unique_ptr<UpdateServer> server_;
  std::string base_;
};

TEST_F(UpdaterTest, ANewerReleaseReplacesTheFolderAndKeepsSettingsLogAndDocuments) {
  server_->publish(kNew, "updater");
  ASSERT_EQ(run_updater(), 0) << read_all(program() + "/plimora-updater.log");
  EXPECT_EQ(whole_version(), kNew);
  EXPECT_EQ(read_all(program() + "/Zibapp.log"), "the user's log\n");
  EXPECT_EQ(read_all(program() + "/Plim완료/시험.hwp"), "a document");
  EXPECT_EQ(read_all(program() + "/secure_config.json"), server_->settings_json());
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(fs::exists(program() + "/plimora-update-error.txt"));
}

TEST_F(UpdaterTest, APowerCutAfterAnyStepLeavesOneWholeVersionAndTheNextRunFinishes) {
  server_->publish(kNew, "updater");
  bool exchanged = false;
  for (const char* step : updater::kSteps) {
    SCOPED_TRACE(step);
    install_old();
    const int status = run_updater(std::string("PLIMORA_UPDATER_STOP_AFTER=") + step);
    // Killed by SIGKILL (the shell reports 128 + 9).
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 137))
        << status;
    if (std::string(step) == "exchanged") exchanged = true;
    EXPECT_EQ(whole_version(), exchanged ? kNew : kOld);
    if (exchanged)
      release::clear_leftovers(release::InstallPaths{program()});  // what the new client does at its check
    else
      ASSERT_EQ(run_updater(), 0) << read_all(program() + "/plimora-updater.log");
    EXPECT_EQ(whole_version(), kNew);
    EXPECT_EQ(read_all(program() + "/Plim완료/시험.hwp"), "a document");
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(UpdaterTest, RefusedReleasesLeaveTheOldVersionAsItWas) {
  struct Case {
    const char* what;
    std::string version;
    bool other_key;
    bool truncate;
    std::string reason;
  } cases[] = {
      {"signed with another key", kNew, true, false, "업데이트 서명이 올바르지 않습니다."},
      {"an older version", "25-11-17-1", false, false, "새롭지 않아 설치하지 않습니다"},
      {"the same version", kOld, false, false, "새롭지 않아 설치하지 않습니다"},
      {"a truncated download", kNew, false, true, "손상되었습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install_old();
    const auto other = release::make_key_pair();
    release::Manifest m = server_->publish(c.version, "updater", c.other_key ? other.second : "");
    if (c.truncate) fs::resize_file(server_->updates() + "/" + m.archive, static_cast<uintmax_t>(m.archive_size / 2));
    EXPECT_NE(run_updater(), 0);
    EXPECT_EQ(whole_version(), kOld);
    EXPECT_NE(error_text().find(c.reason), std::string::npos) << error_text();
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(UpdaterTest, AFullDiskWhileUnpackingLeavesTheOldVersion) {
  server_->publish(kNew, "updater");
  // Files may not grow past 100 KB: the unpacked data file does not fit.
  const int status = std::system(("cd / && ulimit -f 100 && PLIMORA_UPDATER_NO_RESTART=1 '" + program() +
                                  "/plimora-updater' 2>/dev/null").c_str());
  EXPECT_NE(status, 0);
  EXPECT_EQ(whole_version(), kOld);
  EXPECT_NE(error_text().find("디스크 공간"), std::string::npos) << error_text();
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace plimora::update_test
