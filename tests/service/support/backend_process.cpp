#include "tests/service/support/backend_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

extern char** environ;

namespace plimora::test_support {

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

BackendProcess::BackendProcess(BackendOptions options) : options_(std::move(options)) {
  port_ = options_.port;
  fs::create_directories(options_.work_dir + "/results");
  fs::create_directories(options_.work_dir + "/outbox");
  start();
}

BackendProcess::~BackendProcess() { stop(); }

std::string BackendProcess::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
std::string BackendProcess::gateway_url() const { return base_url() + "/api/sql"; }
std::string BackendProcess::database_path() const { return options_.work_dir + "/plimora.db"; }

void BackendProcess::start() {
  nlohmann::json config = {
      {"listen_address", "127.0.0.1"},
      {"port", port_},
      {"tls_certificate", options_.pki.server_cert},
      {"tls_private_key", options_.pki.server_key},
      {"gateway_key", options_.gateway_key},
      {"threads", options_.threads},
      {"database", {{"driver", "sqlite"}, {"path", database_path()}}},
      {"results_dir", options_.work_dir + "/results"},
      {"mail", {{"outbox_dir", options_.work_dir + "/outbox"}}},
  };
  config.merge_patch(options_.extra);
  std::string config_path = options_.work_dir + "/backend.json";
  std::ofstream(config_path) << config.dump(2);
  std::string log_path = options_.work_dir + "/backend.log";

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string program = options_.program;
  char* argv[] = {program.data(), config_path.data(), nullptr};
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + program);
  }

  // Read up to the first line; EOF means the server ended.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
    stop(true);
    throw std::runtime_error("plimora-backend did not start: " + line + "\n" + read_file(log_path));
  }
  port_ = std::stoi(line.substr(colon + 1));
}

void BackendProcess::stop(bool kill_hard) {
  if (pid_ <= 0) return;
  kill(pid_, kill_hard ? SIGKILL : SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void BackendProcess::restart() {
  stop();
  start();
}

}  // namespace plimora::test_support
