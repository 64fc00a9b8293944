// Test helper: a complete local deployment of plimora-backend in a temporary folder: loopback
// certificate from scripts/make-local-ca, results, outbox and replacement file, and a database
// (a SQLite file, or a fresh database on the private MariaDB test server).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/server/database.h"
#include "tests/backend/backend_process.h"

namespace plimora::backend_test {

inline constexpr const char* kGatewayKey = "test-gateway-key-7f3a";
inline constexpr const char* kMailKey = "test-mail-key-19c2";
inline constexpr const char* kGatewayPath = "/api/sql";

// Connection settings of the MariaDB test server (the "database" section of the
// configuration, without "name"), or nothing with the reason when no server can be had:
// the server started by the CTest fixture (PLIMORA_MARIADB_CONNECTION), else one started
// here with scripts/mariadb-test-server and stopped at exit.
std::optional<nlohmann::json> mariadb_server(std::string& why_not);

class Deployment {
 public:
  // driver "sqlite" or "mariadb". `extra` is merged into the configuration.
  explicit Deployment(const std::string& driver, const nlohmann::json& extra = nlohmann::json::object());
  ~Deployment();

  BackendProcess& backend() { return *process_; }
  std::string gateway_url() const { return process_->base_url() + kGatewayPath; }
  std::string url(const std::string& path) const { return process_->base_url() + path; }
  const std::string& dir() const { return dir_; }
  std::string results_dir() const { return dir_ + "/results"; }
  std::string outbox_dir() const { return dir_ + "/outbox"; }
  std::string ca_file() const { return dir_ + "/pki/ca.crt"; }
  const nlohmann::json& config() const { return config_; }
  // A direct connection to the deployment's database, beside the running program.
  std::unique_ptr<backend::Connection> open_database() const;
  // Stops and starts the program again with the same configuration and database.
  void restart();

 private:
  std::string dir_;
  std::string database_;  // MariaDB database made for this deployment
  nlohmann::json config_;
  std::unique_ptr<BackendProcess> process_;
};

}  // namespace plimora::backend_test
