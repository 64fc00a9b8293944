#include "tests/tools/update_server.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace plimora::update_test {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

namespace {
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
}  // namespace

UpdateServer::UpdateServer() {
  if (geteuid() != 0) {
    skip_reason_ = "the update server needs root (a system account and a chroot); skipped";
    return;
  }
  if (!fs::exists("/usr/sbin/sshd")) {
    skip_reason_ = "OpenSSH sshd is not installed; skipped";
    return;
  }
  static int counter = 0;
  dir_ = std::string(PLIMORA_BINARY_DIR) + "/test-sftp/" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  fs::remove_all(dir_);
  fs::create_directories(fs::path(dir_).parent_path());
  user_ = "plimora-upd" + std::to_string(getpid() % 100000);
  port_ = testing::free_loopback_port();
  const std::string script = std::string(PLIMORA_SOURCE_DIR) + "/scripts/update-sftp";
  if (testing::run_command("'" + script + "' configure '" + dir_ + "' " + std::to_string(port_) + " " + user_) != 0) {
    skip_reason_ = "scripts/update-sftp configure failed";
    return;
  }
  password_ = trimmed(read_all(dir_ + "/password"));
  sshd_ = std::make_unique<testing::ChildProcess>(std::vector<std::string>{script, "run", dir_}, dir_ + "/sshd.log");
  if (!testing::wait_for_port(port_, 30)) skip_reason_ = "sshd did not start: " + read_all(dir_ + "/sshd.log");
  auto [pk, sk] = release::make_key_pair();
  public_key_ = pk;
  secret_key_ = sk;
}

UpdateServer::~UpdateServer() {
  sshd_.reset();
  if (!user_.empty() && skip_reason_.empty())
    testing::run_command("'" + std::string(PLIMORA_SOURCE_DIR) + "/scripts/update-sftp' remove-user " + user_);
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

SftpTarget UpdateServer::target() const {
  return SftpTarget{"127.0.0.1", port_, user_, password_, host_key(), 20};
}

std::string UpdateServer::host_key() const { return trimmed(read_all(dir_ + "/host_ed25519.pub")); }

release::Manifest UpdateServer::publish(const std::string& version, const std::string& updater_bytes,
                                        const std::string& secret_key) {
  const std::string work = dir_ + "/work-" + version;
  fs::remove_all(work);
  fs::create_directories(work + "/program/sub");
  write_file(work + "/program/plimora", "#!/bin/sh\ncat \"$(dirname \"$0\")/VERSION\"\n");
  fs::permissions(work + "/program/plimora", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  write_file(work + "/program/VERSION", version + "\n");
  write_file(work + "/program/Plimora.ui", "form of " + version);
  write_file(work + "/program/sub/data.txt", std::string(200000, 'v'));
  release::Manifest m;
  m.version = version;
  m.archive = "plimora-" + version + ".tar.gz";
  const std::string archive = updates() + "/" + m.archive;
  testing::run_command("tar -czf '" + archive + "' -C '" + work + "/program' .");
  m.archive_sha256 = release::sha256_file(archive);
  m.archive_size = static_cast<long long>(fs::file_size(archive));
  m.updater = release::kUpdaterName;
  write_file(updates() + "/" + m.updater, updater_bytes);
  m.updater_sha256 = release::sha256_file(updates() + "/" + m.updater);
  m.updater_size = static_cast<long long>(updater_bytes.size());
  write_file(updates() + "/" + release::kSignedManifest,
             release::sign(release::manifest_json(m), secret_key.empty() ? secret_key_ : secret_key));
  for (const auto& e : fs::directory_iterator(updates()))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  fs::remove_all(work);
  return m;
}

std::string UpdateServer::settings_json(const std::string& host_key_text) const {
  return nlohmann::json{{"SFTPUR", "127.0.0.1"},
                        {"FTPPR", std::to_string(port_)},
                        {"SFTPUSER", user_},
                        {"SFTPPASS", password_},
                        {"SFTPPH", "/updates"},
                        {"SFTPHOSTKEY", host_key_text.empty() ? host_key() : host_key_text},
                        {"UPDATE_PUBLIC_KEY", public_key_}}
      .dump();
}

}  // namespace plimora::update_test
