#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "service/config_secure.h"
#include "service/sftp_client.h"
#include "tests/service/support/temp_dir.h"

extern char** environ;

using namespace plimora;
namespace fs = std::filesystem;
using plimora::test_support::TempDir;

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string random_text(size_t n) {
  static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device rd;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += letters[rd() % (sizeof(letters) - 1)];
  return s;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// OpenSSH's sshd on 127.0.0.1 with its own host key, password login for one dedicated account
// and SFTP only. Its log lines are collected so that a test can see what the server saw.
class SshServer {
 public:
  SshServer(const TempDir& dir, const std::string& user) : dir_(dir) {
    host_key_ = dir.file("host_ed25519");
    run("ssh-keygen -q -t ed25519 -N '' -C sftp-test -f '" + host_key_ + "'");
    port_ = free_port();
    std::ofstream(dir.file("sshd_config")) << "Port " << port_ << "\n"
                                           << "ListenAddress 127.0.0.1\n"
                                           << "HostKey " << host_key_ << "\n"
                                           << "PidFile " << dir.file("sshd.pid") << "\n"
                                           << "UsePAM no\nPasswordAuthentication yes\n"
                                           << "KbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
                                           << "AuthorizedKeysFile none\nPermitRootLogin no\nStrictModes no\n"
                                           << "AllowUsers " << user << "\n"
                                           << "Subsystem sftp internal-sftp\nForceCommand internal-sftp\n"
                                           << "LogLevel VERBOSE\n";
    fs::create_directories("/run/sshd");
    int err[2];
    if (pipe(err) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::string program = "/usr/sbin/sshd", config = dir.file("sshd_config");
    char* argv[] = {program.data(), const_cast<char*>("-D"), const_cast<char*>("-e"), const_cast<char*>("-f"),
                    config.data(), nullptr};
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (rc != 0) throw std::runtime_error("cannot start sshd");
    reader_ = std::thread([this, fd = err[0]] {
      std::string line;
      char c;
      while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
          line += c;
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        line.clear();
        changed_.notify_all();
      }
      close(fd);
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
    if (!wait_for_line("Server listening on", 0)) throw std::runtime_error("sshd did not start:\n" + log());
  }
  ~SshServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    reader_.join();
  }

  int port() const { return port_; }
  std::string public_key() const { return trimmed(read_all(host_key_ + ".pub")); }
  size_t line_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
  }
  // Waits until a line from index `from` on contains `text` (and `also`, when given). The server
  // always logs these lines; the upper bound only keeps a broken server from hanging the test.
  bool wait_for_line(const std::string& text, size_t from) { return wait_for_line(text, "", from); }
  bool wait_for_line(const std::string& text, const std::string& also, size_t from) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool found = false;
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (size_t i = from; i < lines_.size() && !found; ++i)
        found = has_port_text(lines_[i], text) && lines_[i].find(also) != std::string::npos;
      return found || ended_;
    });
    return found;
  }
  // The client port of the first connection logged from index `from` on.
  std::string client_port_of_next_connection(size_t from) {
    if (!wait_for_line("Connection from", from)) return "";
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = from; i < lines_.size(); ++i) {
      auto at = lines_[i].find("Connection from 127.0.0.1 port ");
      if (at == std::string::npos) continue;
      std::string rest = lines_[i].substr(at + 31);
      return rest.substr(0, rest.find(' '));
    }
    return "";
  }
  // The lines from index `from` on that contain `text` not followed by a digit.
  std::string lines_with(const std::string& text, size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (size_t i = from; i < lines_.size(); ++i)
      if (has_port_text(lines_[i], text)) out += lines_[i] + "\n";
    return out;
  }
  std::string log(size_t from = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (size_t i = from; i < lines_.size(); ++i) all += lines_[i] + "\n";
    return all;
  }

 private:
  static bool has_port_text(const std::string& line, const std::string& text) {
    for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) {
      size_t end = at + text.size();
      if (end == line.size() || !std::isdigit(static_cast<unsigned char>(line[end]))) return true;
    }
    return false;
  }

  const TempDir& dir_;
  std::string host_key_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

class SftpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) {
      skip_reason_ = "SFTP tests need root to create their test account; skipped";
      return;
    }
    if (!fs::exists("/usr/sbin/sshd")) {
      skip_reason_ = "OpenSSH sshd is not installed; skipped";
      return;
    }
    dir_ = new TempDir("plimora-sftp");
    user_ = "plimora-sftp-" + std::to_string(getpid());
    password_ = random_text(20);
    if (run("useradd -M -d /nonexistent -s /usr/sbin/nologin " + user_) != 0 ||
        run("echo '" + user_ + ":" + password_ + "' | chpasswd") != 0) {
      skip_reason_ = "cannot create the SFTP test account; skipped";
      return;
    }
    account_made_ = true;
    fs::permissions(dir_->path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    folder_ = dir_->file("published");
    fs::create_directories(folder_);
    run("chown " + user_ + " '" + folder_ + "'");
    server_ = new SshServer(*dir_, user_);
    run("ssh-keygen -q -t ed25519 -N '' -f '" + dir_->file("other_ed25519") + "'");
    run("ssh-keygen -q -t rsa -b 2048 -N '' -f '" + dir_->file("other_rsa") + "'");
  }
  static void TearDownTestSuite() {
    delete server_;
    if (account_made_) run("userdel " + user_);
    delete dir_;
    config_secure::reset_for_tests();
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    use_known_key(server_->public_key());
  }

  // The settings store the file functions read: a table holding the known host key.
  void use_known_key(const std::string& key) {
    std::string table = dir_->file("settings.json");
    std::ofstream(table) << nlohmann::json{{"SFTPHOSTKEY", key}}.dump();
    config_secure::reset_for_tests();
    config_secure::set_token_table_path(table);
  }
  SftpTarget target(const std::string& host_key) const {
    return SftpTarget{"127.0.0.1", server_->port(), user_, password_, host_key, 30};
  }
  std::string local_file(const std::string& content) const {
    std::string path = dir_->file("local-" + random_text(6));
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string port_text() const { return std::to_string(server_->port()); }

  static inline std::string skip_reason_;
  static inline TempDir* dir_ = nullptr;
  static inline SshServer* server_ = nullptr;
  static inline std::string user_, password_, folder_;
  static inline bool account_made_ = false;
};

TEST_F(SftpTest, UploadReplacesAndDeleteRemoves) {
  std::string big(300000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  sftp_upload_file(local_file(big), "pdf-1.json", "127.0.0.1", port_text(), user_, password_, folder_);
  EXPECT_EQ(read_all(folder_ + "/pdf-1.json"), big);

  sftp_upload_file(local_file("{\"short\":1}"), "pdf-1.json", "127.0.0.1", port_text(), user_, password_,
                   folder_ + "/");
  EXPECT_EQ(read_all(folder_ + "/pdf-1.json"), "{\"short\":1}");

  sftp_delete_file("pdf-1.json", "127.0.0.1", port_text(), user_, password_, folder_);
  EXPECT_FALSE(fs::exists(folder_ + "/pdf-1.json"));
  EXPECT_THROW(sftp_delete_file("pdf-1.json", "127.0.0.1", port_text(), user_, password_, folder_), SftpError);
}

TEST_F(SftpTest, OneSessionUploadsLooksUpDownloadsAndRemoves) {
  std::string content = "{\"version\":\"25-11-18-1\"}";
  std::string back = dir_->file("downloaded");
  {
    SftpSession session(target(server_->public_key()), folder_);
    EXPECT_FALSE(session.exists("Plimupdata.exe"));
    session.upload(local_file(content), "Plimupdata.exe");
    EXPECT_TRUE(session.exists("Plimupdata.exe"));
    session.download("Plimupdata.exe", back);
    session.remove("Plimupdata.exe");
    EXPECT_FALSE(session.exists("Plimupdata.exe"));
    EXPECT_THROW(session.download("Plimupdata.exe", dir_->file("absent")), SftpError);
  }
  EXPECT_EQ(read_all(back), content);
  EXPECT_FALSE(fs::exists(dir_->file("absent")));
}

TEST_F(SftpTest, MissingFolderFailsWhenTheSessionOpens) {
  try {
    SftpSession session(target(server_->public_key()), folder_ + "/no-such-folder");
    ADD_FAILURE() << "session opened";
  } catch (const SftpError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
  }
}

TEST_F(SftpTest, ServerWithAnotherHostKeyFailsBeforeAuthentication) {
  struct Case {
    const char* what;
    std::string key_file;
  } cases[] = {{"another ed25519 key", dir_->file("other_ed25519.pub")},
               {"a key of another type", dir_->file("other_rsa.pub")}};
  for (const auto& c : cases) {
    use_known_key(trimmed(read_all(c.key_file)));
    size_t from = server_->line_count();
    try {
      sftp_upload_file(local_file("data"), "pdf-2.json", "127.0.0.1", port_text(), user_, password_, folder_);
      ADD_FAILURE() << c.what << ": upload succeeded";
    } catch (const SftpError& e) {
      EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + port_text()), std::string::npos) << e.what();
    }
    // The server saw this connection end before any login attempt.
    std::string port = server_->client_port_of_next_connection(from);
    ASSERT_FALSE(port.empty()) << server_->log(from);
    ASSERT_TRUE(server_->wait_for_line("port " + port, "[preauth]", from)) << server_->log(from);
    std::string seen = server_->lines_with("port " + port, from);
    EXPECT_EQ(seen.find("assword"), std::string::npos) << c.what << "\n" << seen;
    EXPECT_EQ(seen.find(user_), std::string::npos) << c.what << "\n" << seen;
    EXPECT_FALSE(fs::exists(folder_ + "/pdf-2.json"));
  }
}

TEST_F(SftpTest, KnownKeyMatchesWhateverItsComment) {
  std::string key = server_->public_key();
  std::istringstream in(key);
  std::string type, base64;
  in >> type >> base64;
  use_known_key(type + " " + base64 + " another-comment");
  sftp_upload_file(local_file("x"), "pdf-3.json", "127.0.0.1", port_text(), user_, password_, folder_);
  EXPECT_TRUE(fs::exists(folder_ + "/pdf-3.json"));
  sftp_delete(target(type + " " + base64), "pdf-3.json", folder_);
  EXPECT_FALSE(fs::exists(folder_ + "/pdf-3.json"));
}

TEST_F(SftpTest, RefusedSettingsAndInputsReachTheCaller) {
  struct Case {
    const char* what;
    std::string host_key, user, password, name, expected;
  } cases[] = {
      {"empty known key", "", user_, password_, "a.json", "SFTPHOSTKEY is empty"},
      {"unreadable known key", "ssh-ed25519 not-base64", user_, password_, "a.json", "cannot be read"},
      {"unknown key type", "ssh-foo AAAA", user_, password_, "a.json", "unknown key type"},
      {"wrong password", server_->public_key(), user_, "wrong-" + password_, "a.json", "login"},
      {"name with a folder", server_->public_key(), user_, password_, "../a.json", "plain name"},
      {"name with a slash", server_->public_key(), user_, password_, "sub/a.json", "plain name"},
      {"empty name", server_->public_key(), user_, password_, "", "plain name"},
  };
  std::string file = local_file("data");
  for (const auto& c : cases) {
    SftpTarget t = target(c.host_key);
    t.user = c.user;
    t.password = c.password;
    try {
      sftp_upload(t, file, c.name, folder_);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const SftpError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir_->file("a.json")));
  EXPECT_THROW(sftp_upload(target(server_->public_key()), dir_->file("no-such-file"), "b.json", folder_), SftpError);
  EXPECT_THROW(sftp_upload_file(file, "b.json", "127.0.0.1", "twenty-two", user_, password_, folder_), SftpError);
  EXPECT_FALSE(fs::exists(folder_ + "/b.json"));
}

TEST_F(SftpTest, TargetFromTheSettingsStore) {
  std::string table = dir_->file("settings-all.json");
  std::ofstream(table) << nlohmann::json{{"SFTPUR", "127.0.0.1"},
                                         {"SFTPUSER", user_},
                                         {"SFTPPASS", password_},
                                         {"SFTPPH", folder_},
                                         {"SFTPHOSTKEY", server_->public_key()}}
                              .dump();
  config_secure::reset_for_tests();
  config_secure::set_token_table_path(table);
  SftpTarget t = sftp_target_from_store();
  EXPECT_EQ(t.host, "127.0.0.1");
  EXPECT_EQ(t.port, 22);  // FTPPR missing
  EXPECT_EQ(t.user, user_);
  EXPECT_EQ(t.password, password_);
  EXPECT_EQ(t.host_key, server_->public_key());
  t.port = server_->port();
  SftpSession(t, folder_).upload(local_file("via store"), "store.json");
  EXPECT_EQ(read_all(folder_ + "/store.json"), "via store");
}

TEST_F(SftpTest, HostKeyComparisonCoversTypeAndBytes) {
  std::istringstream in(server_->public_key());
  std::string type, base64;
  in >> type >> base64;
  std::string other = trimmed(read_all(dir_->file("other_ed25519.pub")));
  EXPECT_TRUE(host_key_matches(server_->public_key(), type, base64));
  EXPECT_FALSE(host_key_matches(other, type, base64));
  EXPECT_FALSE(host_key_matches(server_->public_key(), "ssh-rsa", base64));
  EXPECT_THROW(host_key_matches("", type, base64), SftpError);
}

}  // namespace
