#include "tests/backend/backend_process.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace plimora::backend_test {

namespace fs = std::filesystem;

ListeningProcess::ListeningProcess(const std::vector<std::string>& args, const std::string& log_path) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + args.at(0));
  }
  // The first line tells the port; end of file means the program stopped.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
    stop();
    throw std::runtime_error(args.at(0) + " did not start");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
}

ListeningProcess::~ListeningProcess() { stop(); }

int ListeningProcess::stop() {
  if (pid_ <= 0) return 0;
  kill(pid_, SIGTERM);
  int status = 0;
  // A program that does not end on SIGTERM fails the test instead of hanging it.
  for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50 * 1000);
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -SIGKILL;
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void ListeningProcess::kill_hard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

BackendProcess::BackendProcess(const std::string& dir, const nlohmann::json& config) : dir_(dir) {
  std::string config_path = dir + "/backend.json";
  std::ofstream(config_path) << config.dump(2);
  fs::permissions(config_path, fs::perms::owner_read | fs::perms::owner_write);
  std::string program = std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-backend";
  try {
    process_ = std::make_unique<ListeningProcess>(std::vector<std::string>{program, config_path}, dir + "/backend.log");
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + ": " + log());
  }
}

BackendProcess::~BackendProcess() { stop(); }

std::string BackendProcess::base_url() const { return "https://127.0.0.1:" + std::to_string(port()); }

int BackendProcess::stop() {
  if (!process_) return 0;
  int rc = process_->stop();
  process_.reset();
  return rc;
}

void BackendProcess::kill_hard() {
  if (!process_) return;
  process_->kill_hard();
  process_.reset();
}

std::string BackendProcess::log() const {
  std::ifstream in(dir_ + "/backend.log");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run_shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string make_temp_dir(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

}  // namespace plimora::backend_test
