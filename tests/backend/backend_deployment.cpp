#include "tests/backend/backend_deployment.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "backend/server/config.h"
#include "backend/server/mariadb_database.h"
#include "backend/server/sqlite_database.h"

namespace plimora::backend_test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string own_server_dir;

void stop_own_server() {
  if (own_server_dir.empty()) return;
  run_shell(std::string(PLIMORA_SOURCE_DIR) + "/scripts/mariadb-test-server stop '" + own_server_dir + "' >/dev/null 2>&1");
}

json read_connection(const std::string& path) {
  std::ifstream in(path);
  json c = json::parse(in);
  c.erase("name");
  c.erase("unix_socket");  // over TCP on 127.0.0.1, as a deployment would connect
  c["driver"] = "mariadb";
  return c;
}

backend::DatabaseConfig to_database_config(const json& c, const std::string& name) {
  backend::DatabaseConfig d;
  d.driver = "mariadb";
  d.host = c.value("host", "127.0.0.1");
  d.port = c.value("port", 3306);
  d.user = c.value("user", "");
  d.password = c.value("password", "");
  d.name = name;
  return d;
}

}  // namespace

std::optional<json> mariadb_server(std::string& why_not) {
  static std::mutex mutex;
  static std::optional<json> server;
  static std::string reason;
  static bool tried = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (!tried) {
    tried = true;
    const char* env = std::getenv("PLIMORA_MARIADB_CONNECTION");
    if (env && *env && fs::exists(env)) {
      server = read_connection(env);
    } else {
      own_server_dir = make_temp_dir("plimora-mariadb");
      int rc = run_shell(std::string(PLIMORA_SOURCE_DIR) + "/scripts/mariadb-test-server start '" + own_server_dir + "' >/dev/null");
      if (rc == 0) {
        server = read_connection(own_server_dir + "/connection.json");
        std::atexit(stop_own_server);
      } else if (rc == 3) {
        reason = "mysqld is not installed (package mariadb-server); MariaDB tests skipped";
        fs::remove_all(own_server_dir);
        own_server_dir.clear();
      } else {
        throw std::runtime_error("scripts/mariadb-test-server could not start a MariaDB server");
      }
    }
  }
  why_not = reason;
  return server;
}

Deployment::Deployment(const std::string& driver, const json& extra) {
  dir_ = make_temp_dir("plimora-backend");
  if (run_shell(std::string(PLIMORA_SOURCE_DIR) + "/scripts/make-local-ca '" + dir_ + "/pki' >/dev/null 2>&1") != 0)
    throw std::runtime_error("scripts/make-local-ca failed");
  fs::create_directories(results_dir());
  std::ofstream(dir_ + "/latex_replacements.json") << R"({"version": "test-1", "lite_mode_replacements": {"\\alpha": "α"}})";

  json db;
  if (driver == "mariadb") {
    std::string why;
    auto server = mariadb_server(why);
    if (!server) throw std::runtime_error(why);
    static std::atomic<int> counter{0};
    database_ = "plimora_t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    auto admin = backend::open_mariadb(to_database_config(*server, "plimora"));
    admin->execute("CREATE DATABASE `" + database_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", {});
    db = *server;
    db["name"] = database_;
  } else {
    db = {{"driver", "sqlite"}, {"path", "db/plimora.db"}};
  }
  config_ = {
      {"listen_address", "127.0.0.1"},
      {"port", 0},
      {"tls_certificate", "pki/server.crt"},
      {"tls_private_key", "pki/server.key"},
      {"gateway_path", kGatewayPath},
      {"gateway_key", kGatewayKey},
      {"database", db},
      {"results_dir", "results"},
      {"replacements_file", "latex_replacements.json"},
      {"mail", {{"api_key", kMailKey}, {"from", "noreply@plimora.test"}, {"outbox_dir", "outbox"}, {"support", "support@plimora.test"}}},
  };
  config_.merge_patch(extra);
  process_ = std::make_unique<BackendProcess>(dir_, config_);
}

std::unique_ptr<backend::Connection> Deployment::open_database() const {
  const json& db = config_.at("database");
  if (db.at("driver") == "mariadb") return backend::open_mariadb(to_database_config(db, database_));
  return backend::open_sqlite(dir_ + "/" + db.at("path").get<std::string>());
}

void Deployment::restart() {
  process_.reset();
  process_ = std::make_unique<BackendProcess>(dir_, config_);
}

Deployment::~Deployment() {
  process_.reset();
  if (!database_.empty()) {
    try {
      std::string why;
      if (auto server = mariadb_server(why)) {
        auto admin = backend::open_mariadb(to_database_config(*server, "plimora"));
        admin->execute("DROP DATABASE `" + database_ + "`", {});
      }
    } catch (...) {
    }
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace plimora::backend_test
