// The update folder's account can read the update folder and nothing else: no write, no other
// folder, no shell, no forwarding (against the real sshd of scripts/update-sftp).
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <filesystem>

#include "tests/tools/update_server.h"

namespace plimora::update_test {
namespace {

namespace fs = std::filesystem;

class UpdateSftpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<UpdateServer>();
    if (!server_->available()) GTEST_SKIP() << server_->skip_reason();
    local_ = std::string(PLIMORA_BINARY_DIR) + "/test-sftp/local-" + std::to_string(getpid());
    fs::create_directories(local_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(local_, ec);
  }
  // A logged-in libssh session of the account (the host key is not the point here).
  ssh_session login() {
    ssh_session s = ssh_new();
    int port = server_->port();
    ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, server_->user().c_str());
    long timeout = 20;
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
    EXPECT_EQ(ssh_connect(s), SSH_OK) << ssh_get_error(s);
    EXPECT_EQ(ssh_userauth_password(s, nullptr, server_->target().password.c_str()), SSH_AUTH_SUCCESS);
    return s;
  }
  std::unique_ptr<UpdateServer> server_;
  std::string local_;
};

TEST_F(UpdateSftpTest, TheUpdateFolderReadsAndNothingElse) {
  SftpSession session(server_->target(), "/updates");
  session.download("Plim_ftp_test.txt", local_ + "/test.txt");
  EXPECT_EQ(read_all(local_ + "/test.txt"), "Plimora SFTP test\n");
  write_file(local_ + "/evil", "replaced");
  EXPECT_THROW(session.upload(local_ + "/evil", "plimora-updater"), SftpError);
  EXPECT_THROW(session.upload(local_ + "/evil", "new-file"), SftpError);
  EXPECT_THROW(session.remove("Plim_ftp_test.txt"), SftpError);
  EXPECT_TRUE(fs::exists(server_->updates() + "/Plim_ftp_test.txt"));
  EXPECT_FALSE(fs::exists(server_->updates() + "/new-file"));
  // Outside the update folder there is nothing to read: the system's folders are not there.
  for (const char* other : {"/etc", "/root", "/home", "/work"})
    EXPECT_THROW(SftpSession(server_->target(), other), SftpError) << other;
}

TEST_F(UpdateSftpTest, NoShellAndNoForwarding) {
  ssh_session s = login();
  // A command runs SFTP instead: what comes back is no shell's output.
  ssh_channel shell = ssh_channel_new(s);
  ASSERT_EQ(ssh_channel_open_session(shell), SSH_OK);
  ASSERT_EQ(ssh_channel_request_exec(shell, "echo shell-$((6*7))"), SSH_OK);
  char buf[256] = {0};
  const int n = ssh_channel_read_timeout(shell, buf, sizeof buf - 1, 0, 3000);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0u).find("shell-42"), std::string::npos);
  ssh_channel_free(shell);
  // A terminal is refused.
  ssh_channel tty = ssh_channel_new(s);
  ASSERT_EQ(ssh_channel_open_session(tty), SSH_OK);
  EXPECT_NE(ssh_channel_request_pty(tty), SSH_OK);
  ssh_channel_free(tty);
  // Forwarding to a port of this machine is refused.
  ssh_channel forward = ssh_channel_new(s);
  EXPECT_NE(ssh_channel_open_forward(forward, "127.0.0.1", server_->port(), "127.0.0.1", 40000), SSH_OK);
  ssh_channel_free(forward);
  ssh_disconnect(s);
  ssh_free(s);
}

TEST_F(UpdateSftpTest, AChangedHostKeyIsRefusedBeforeTheLogin) {
  SftpTarget t = server_->target();
  t.host_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFINzyNZwUH5TE9EEkdUfXn+fKEPDQN0ulFQZsU33sw7 other";
  EXPECT_THROW(SftpSession(t, "/updates"), SftpError);
}

}  // namespace
}  // namespace plimora::update_test
