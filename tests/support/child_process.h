// Test helper: starts a program of the build as a child process, waits until it accepts
// connections on a loopback port, and stops it (SIGTERM, then SIGKILL) when destroyed.
#pragma once

#include <string>
#include <vector>

namespace plimora::testing {

// A free TCP port on 127.0.0.1 (bound once and released).
int free_loopback_port();

// True once 127.0.0.1:port accepts a connection, trying for up to `seconds`.
bool wait_for_port(int port, double seconds);

class ChildProcess {
 public:
  // argv[0] is the program path; standard output and error go to `log_path` when given.
  ChildProcess(std::vector<std::string> argv, const std::string& log_path = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  bool running();
  // SIGTERM and wait up to `seconds`, then SIGKILL; returns the exit status (or -signal).
  int stop(double seconds = 5);
  // SIGKILL at once, as a crash would.
  void kill_hard();

 private:
  int pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Runs a shell command and returns its exit status; output goes to the test's output.
int run_command(const std::string& command);

// Makes a self-signed certificate for 127.0.0.1 / localhost in `dir` (cert.pem, key.pem).
// Returns false when the openssl command fails.
bool make_loopback_certificate(const std::string& dir);

}  // namespace plimora::testing
