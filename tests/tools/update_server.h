// Test helper: the update folder's SFTP server of scripts/update-sftp (real sshd, a read-only
// account in a chroot) under the build folder, a release key pair, and releases published into it
// the way scripts/publish-release does.
#pragma once

#include <memory>
#include <string>

#include "app/release_manifest.h"
#include "service/sftp_client.h"
#include "tests/support/child_process.h"

namespace plimora::update_test {

class UpdateServer {
 public:
  UpdateServer();  // check available() before use
  ~UpdateServer();
  bool available() const { return !skip_reason_.empty() ? false : true; }
  const std::string& skip_reason() const { return skip_reason_; }

  SftpTarget target() const;
  std::string host_key() const;
  std::string updates() const { return dir_ + "/root/updates"; }
  const std::string& public_key() const { return public_key_; }
  const std::string& secret_key() const { return secret_key_; }
  int port() const { return port_; }
  int sshd_pid() const { return sshd_ ? sshd_->pid() : -1; }
  const std::string& user() const { return user_; }

  // A release of a program folder made of `files` (name -> content; "plimora" is a small script
  // that prints its folder's VERSION) with the version's VERSION file, and an updater file.
  // Signed with `secret_key` (the server's own unless given).
  release::Manifest publish(const std::string& version, const std::string& updater_bytes,
                            const std::string& secret_key = "");

  // The settings table a client or updater of this deployment reads (plain values).
  std::string settings_json(const std::string& host_key_text = "") const;

 private:
  std::string dir_, user_, password_, public_key_, secret_key_, skip_reason_;
  int port_ = 0;
  std::unique_ptr<testing::ChildProcess> sshd_;
};

std::string read_all(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace plimora::update_test
