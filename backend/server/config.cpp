// Configuration file of plimora-backend: one JSON object. Relative paths are resolved against
// the folder of the file. Keys (all optional unless marked):
//
//   "listen_address"   "127.0.0.1"           address to listen on (keep it on loopback locally)
//   "port"             8443                  TCP port; 0 picks a free one
//   "tls_certificate"  "cert.pem"            PEM certificate chain (required unless plain_http)
//   "tls_private_key"  "key.pem"             PEM private key
//   "plain_http"       false                 serve plain HTTP (tests on loopback only)
//   "threads"          32                    request worker threads kept running
//   "max_connections"  1024                  connections served at once (a worker each); more wait
//   "max_connections_per_address" 64         open connections from one client address; more are closed
//   "header_timeout_seconds" 15              time for a request head, from the connection's start
//                                            (TLS handshake, PROXY header) or the request's first byte
//   "body_timeout_seconds" 120               time for a request body, from the end of its head
//   "trusted_proxies"  []                    addresses or networks ("10.0.0.0/8") of balancers whose
//                                            connections name the client (never anyone else's)
//   "proxy_protocol"   false                 true: those connections begin with a PROXY header (v1 or
//                                            v2); false: the client is taken from X-Forwarded-For
//   "gateway_path"     "/api/sql"            path of the SQL gateway
//   "gateway_key"      (required)            key every gateway request must carry
//   "database": {
//     "driver"         "sqlite" | "mariadb"
//     "path"           "plimora.db"          sqlite: database file (WAL mode)
//     "host", "port"   "127.0.0.1", 3306     mariadb server
//     "unix_socket"    ""                    mariadb: socket instead of host/port
//     "user", "password", "name"             mariadb account and database
//     "pool_size"      8                     open connections kept
//   }
//   "results_dir"      "results"             recognition results, served as /json/{pdfid}.json
//                                            (the folder the SFTP server publishes)
//   "replacements_file" ""                   served as /latex/latex_replacements.json;
//                                            default: latex_replacements.json beside the program;
//                                            its signature "{file}.sig" as .../latex_replacements.json.sig
//   "recognition": {
//     "base_url"       ""                    the accepted mathapi_url, e.g. "https://host/v3/pdf/"
//     "app_id", "app_key"                    used when a request brings none
//     "ca_file"        ""                    CA bundle for that service; system bundle when empty
//     "timeout_seconds" 50
//     "max_upload_bytes" 209715200           largest PDF upload body relayed (the service's own
//                                            limit; every other route keeps its smaller one)
//   }
//   "mail": {
//     "api_key"        ""                    key of /api/send_email_api.php (empty: all refused)
//     "from"           ""                    sender address
//     "smtp": { "host", "port" (587), "user", "password", "starttls" (true), "ca_file" }
//                                            no host: mails are written to outbox_dir
//     "outbox_dir"     "outbox"
//   }
//   "links": {                               addresses in the code mails
//     "home", "blog", "community", "support_email"
//   }                                        support_email: the one address a signed-out client may mail
//   "limits": {                              requests per hour, counted in the database
//     "codes_per_address" 5, "codes_per_client" 20, "verifies_per_client" 60,
//     "mails_per_client" 30, "mails_per_member" 20,
//     "failed_signins_per_account" 10, "failed_signins_per_client" 30   per 15 minutes
//   }
//   "sample_job_id"    ""                    the self-test's sample job (result readable by every session)
//   "verbose"          false                 log every request line to stderr
#include "backend/server/config.h"

#include "backend/server/client_address.h"
#include "backend/server/server_log.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace plimora::backend {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string text_of(const json& obj, const char* key, const std::string& fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw ConfigError(std::string("setting \"") + key + "\" must be text");
  return it->get<std::string>();
}

long long number_of(const json& obj, const char* key, long long fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) throw ConfigError(std::string("setting \"") + key + "\" must be a whole number");
  return it->get<long long>();
}

bool flag_of(const json& obj, const char* key, bool fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw ConfigError(std::string("setting \"") + key + "\" must be true or false");
  return it->get<bool>();
}

const json& section(const json& obj, const char* key) {
  static const json empty = json::object();
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return empty;
  if (!it->is_object()) throw ConfigError(std::string("setting \"") + key + "\" must be an object");
  return *it;
}

std::string resolve(const std::string& base_dir, const std::string& p) {
  if (p.empty()) return p;
  fs::path path = fs::u8path(p);
  if (path.is_absolute()) return p;
  return (fs::u8path(base_dir) / path).lexically_normal().u8string();
}

int port_number(long long v, const char* what) {
  if (v < 0 || v > 65535) throw ConfigError(std::string(what) + " out of range");
  return static_cast<int>(v);
}

}  // namespace

BackendConfig parse_config(const std::string& json_text, const std::string& base_dir) {
  json root;
  try {
    root = json::parse(json_text);
  } catch (const json::exception& e) {
    throw ConfigError(std::string("configuration is not valid JSON: ") + e.what());
  }
  if (!root.is_object()) throw ConfigError("configuration must be a JSON object");

  BackendConfig c;
  c.listen_address = text_of(root, "listen_address", c.listen_address);
  c.port = port_number(number_of(root, "port", c.port), "port");
  c.tls_certificate = resolve(base_dir, text_of(root, "tls_certificate", ""));
  c.tls_private_key = resolve(base_dir, text_of(root, "tls_private_key", ""));
  c.plain_http = flag_of(root, "plain_http", false);
  c.threads = static_cast<int>(number_of(root, "threads", c.threads));
  c.max_connections = static_cast<int>(number_of(root, "max_connections", c.max_connections));
  c.max_connections_per_address = static_cast<int>(number_of(root, "max_connections_per_address", c.max_connections_per_address));
  c.header_timeout_seconds = static_cast<int>(number_of(root, "header_timeout_seconds", c.header_timeout_seconds));
  c.body_timeout_seconds = static_cast<int>(number_of(root, "body_timeout_seconds", c.body_timeout_seconds));
  if (auto it = root.find("trusted_proxies"); it != root.end() && !it->is_null()) {
    if (!it->is_array()) throw ConfigError("setting \"trusted_proxies\" must be a list of addresses");
    for (const auto& entry : *it) {
      if (!entry.is_string()) throw ConfigError("setting \"trusted_proxies\" must be a list of addresses");
      c.trusted_proxies.push_back(entry.get<std::string>());
    }
  }
  c.proxy_protocol = flag_of(root, "proxy_protocol", false);
  c.gateway_path = text_of(root, "gateway_path", c.gateway_path);
  c.gateway_key = text_of(root, "gateway_key", "");
  c.verbose = flag_of(root, "verbose", false);

  const json& db = section(root, "database");
  c.database.driver = text_of(db, "driver", "sqlite");
  c.database.sqlite_path = resolve(base_dir, text_of(db, "path", "plimora.db"));
  c.database.host = text_of(db, "host", c.database.host);
  c.database.port = port_number(number_of(db, "port", c.database.port), "database port");
  c.database.unix_socket = text_of(db, "unix_socket", "");
  c.database.user = text_of(db, "user", "");
  c.database.password = text_of(db, "password", "");
  c.database.name = text_of(db, "name", "");
  c.database.pool_size = static_cast<int>(number_of(db, "pool_size", c.database.pool_size));

  c.results_dir = resolve(base_dir, text_of(root, "results_dir", "results"));
  c.replacements_file = resolve(base_dir, text_of(root, "replacements_file", ""));

  const json& rec = section(root, "recognition");
  c.recognition.base_url = text_of(rec, "base_url", "");
  c.recognition.app_id = text_of(rec, "app_id", "");
  c.recognition.app_key = text_of(rec, "app_key", "");
  c.recognition.ca_file = resolve(base_dir, text_of(rec, "ca_file", ""));
  c.recognition.timeout_seconds = number_of(rec, "timeout_seconds", c.recognition.timeout_seconds);
  c.recognition.max_upload_bytes = number_of(rec, "max_upload_bytes", c.recognition.max_upload_bytes);
  if (c.recognition.max_upload_bytes <= 0) throw ConfigError("recognition.max_upload_bytes must be positive");

  const json& mail = section(root, "mail");
  c.mail.api_key = text_of(mail, "api_key", "");
  c.mail.from = text_of(mail, "from", "");
  c.mail.outbox_dir = resolve(base_dir, text_of(mail, "outbox_dir", "outbox"));
  const json& smtp = section(mail, "smtp");
  c.mail.smtp.host = text_of(smtp, "host", "");
  c.mail.smtp.port = port_number(number_of(smtp, "port", c.mail.smtp.port), "smtp port");
  c.mail.smtp.user = text_of(smtp, "user", "");
  c.mail.smtp.password = text_of(smtp, "password", "");
  c.mail.smtp.starttls = flag_of(smtp, "starttls", true);
  c.mail.smtp.ca_file = resolve(base_dir, text_of(smtp, "ca_file", ""));

  const json& links = section(root, "links");
  c.links.home = text_of(links, "home", "");
  c.links.blog = text_of(links, "blog", "");
  c.links.community = text_of(links, "community", "");
  c.links.support_email = text_of(links, "support_email", "");
  const json& limits = section(root, "limits");
  auto limit = [&](const char* key, int fallback) {
    long long v = number_of(limits, key, fallback);
    if (v < 0 || v > 1000000) throw ConfigError(std::string("limit \"") + key + "\" out of range");
    return static_cast<int>(v);
  };
  c.limits.codes_per_address = limit("codes_per_address", c.limits.codes_per_address);
  c.limits.codes_per_client = limit("codes_per_client", c.limits.codes_per_client);
  c.limits.verifies_per_client = limit("verifies_per_client", c.limits.verifies_per_client);
  c.limits.mails_per_client = limit("mails_per_client", c.limits.mails_per_client);
  c.limits.mails_per_member = limit("mails_per_member", c.limits.mails_per_member);
  c.limits.failed_signins_per_account = limit("failed_signins_per_account", c.limits.failed_signins_per_account);
  c.limits.failed_signins_per_client = limit("failed_signins_per_client", c.limits.failed_signins_per_client);
  c.sample_job_id = text_of(root, "sample_job_id", "");

  if (c.gateway_key.empty()) throw ConfigError("gateway_key must be set");
  if (c.database.driver != "sqlite" && c.database.driver != "mariadb")
    throw ConfigError("database driver must be \"sqlite\" or \"mariadb\"");
  if (c.database.driver == "mariadb" && c.database.name.empty())
    throw ConfigError("database name must be set for mariadb");
  if (c.database.pool_size < 1) c.database.pool_size = 1;
  if (c.threads < 1) c.threads = 1;
  if (c.max_connections < c.threads) c.max_connections = c.threads;
  for (auto [value, key] : {std::pair{c.max_connections_per_address, "max_connections_per_address"},
                            {c.header_timeout_seconds, "header_timeout_seconds"}, {c.body_timeout_seconds, "body_timeout_seconds"}})
    if (value < 1 || value > 100000) throw ConfigError(std::string("setting \"") + key + "\" out of range");
  if (c.proxy_protocol && c.trusted_proxies.empty()) throw ConfigError("proxy_protocol needs trusted_proxies");
  (void)TrustedProxies(c.trusted_proxies);
  if (c.gateway_path.empty() || c.gateway_path[0] != '/') throw ConfigError("gateway_path must begin with /");
  bool have_tls = !c.tls_certificate.empty() && !c.tls_private_key.empty();
  if (!have_tls && !c.plain_http) throw ConfigError("tls_certificate and tls_private_key must be set");
  bool loopback = c.listen_address == "127.0.0.1" || c.listen_address == "::1" || c.listen_address == "localhost";
  if (!have_tls && !loopback) throw ConfigError("plain HTTP is only served on a loopback address");
  if (c.mail.smtp.host.empty() && c.mail.outbox_dir.empty())
    throw ConfigError("mail needs an smtp host or an outbox_dir");
  return c;
}

BackendConfig load_config(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) throw ConfigError("cannot read configuration file " + path);
  // The file holds the gateway key and database and mail passwords.
  std::error_code ec;
  auto perms = fs::status(fs::u8path(path), ec).permissions();
  if (!ec && (perms & fs::perms::others_read) != fs::perms::none)
    log_line("warning: " + path + " holds keys and is readable by every user of this machine (chmod 600)");
  std::ostringstream text;
  text << in.rdbuf();
  fs::path dir = fs::absolute(fs::u8path(path)).parent_path();
  return parse_config(text.str(), dir.u8string());
}

}  // namespace plimora::backend
