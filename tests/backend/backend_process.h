// Test helper: runs build/bin/plimora-backend with a configuration written for the test, on a
// free loopback port, and stops it. The port is read from the program's "listening" line, so
// no test waits on a clock.
#pragma once

#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <vector>

namespace plimora::backend_test {

// A child program that prints "... listening on ...:{port}" as its first line of output.
class ListeningProcess {
 public:
  // Standard error goes to log_path. Throws std::runtime_error when the program ends before
  // printing the line.
  ListeningProcess(const std::vector<std::string>& argv, const std::string& log_path);
  ~ListeningProcess();
  ListeningProcess(const ListeningProcess&) = delete;
  ListeningProcess& operator=(const ListeningProcess&) = delete;
  int port() const { return port_; }
  int stop();       // SIGTERM and wait; the exit status
  void kill_hard();  // SIGKILL and wait

 private:
  int pid_ = -1;
  int port_ = 0;
};

class BackendProcess {
 public:
  // Writes `config` to dir/backend.json and starts the program; standard error goes to
  // dir/backend.log. Throws std::runtime_error when the program ends before listening.
  BackendProcess(const std::string& dir, const nlohmann::json& config);
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  int port() const { return process_ ? process_->port() : 0; }
  // "https://127.0.0.1:{port}"
  std::string base_url() const;
  // SIGTERM and wait; returns the exit status.
  int stop();
  // SIGKILL, as a crash would; waits for the end.
  void kill_hard();
  std::string log() const;

 private:
  std::string dir_;
  std::unique_ptr<ListeningProcess> process_;
};

// Runs a command through the shell; its exit status.
int run_shell(const std::string& command);

// A fresh temporary folder (removed by the caller).
std::string make_temp_dir(const std::string& prefix);

}  // namespace plimora::backend_test
