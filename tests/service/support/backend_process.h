// Runs the real plimora-backend on a free loopback port with a SQLite database in a folder of
// its own, for tests and benchmarks. The process is stopped when the object goes away.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/service/support/loopback_pki.h"

namespace plimora::test_support {

struct BackendOptions {
  std::string program;   // path of plimora-backend
  std::string work_dir;  // database, results, outbox, config and log live here
  LoopbackPki pki;
  std::string gateway_key = "test-gateway-key";
  int threads = 16;
  int port = 0;  // 0: any free port
  nlohmann::json extra = nlohmann::json::object();  // merged into the configuration
};

class BackendProcess {
 public:
  // Starts the server and waits for its "listening on" line; throws std::runtime_error with the
  // server's output when it does not come up.
  explicit BackendProcess(BackendOptions options);
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  int port() const { return port_; }
  std::string base_url() const;     // https://127.0.0.1:{port}
  std::string gateway_url() const;  // base_url + the gateway path
  const BackendOptions& options() const { return options_; }
  std::string database_path() const;

  // Stops with SIGTERM (graceful) or SIGKILL (crash) and waits for the process.
  void stop(bool kill_hard = false);
  // Starts again on the same port with the same database.
  void restart();
  bool running() const { return pid_ > 0; }

 private:
  void start();

  BackendOptions options_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace plimora::test_support
