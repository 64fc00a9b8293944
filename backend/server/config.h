// Settings of plimora-backend, read from one JSON file. The reader (config.cpp) documents the keys.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace plimora::backend {

struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DatabaseConfig {
  std::string driver = "sqlite";  // "sqlite" or "mariadb"
  std::string sqlite_path;        // sqlite: the database file
  std::string host = "127.0.0.1";  // mariadb
  int port = 3306;
  std::string user;
  std::string password;
  std::string name;
  std::string unix_socket;  // mariadb: used instead of host/port when set
  int pool_size = 8;
};

struct RecognitionConfig {
  std::string base_url;  // the only mathapi_url that save_json_data.php accepts
  std::string app_id;    // used when the request brings none
  std::string app_key;
  std::string ca_file;  // CA bundle for the recognition service; system bundle when empty
  long timeout_seconds = 50;
  long long max_upload_bytes = 200LL << 20;  // largest upload body relayed: the service's own limit
};

struct SmtpConfig {
  std::string host;  // empty: no relay, mails go to the outbox folder
  int port = 587;
  std::string user;
  std::string password;
  bool starttls = true;  // STARTTLS is required when true
  std::string ca_file;
};

struct MailConfig {
  std::string api_key;  // key of /api/send_email_api.php; empty refuses every request
  std::string from;     // sender address
  SmtpConfig smtp;
  std::string outbox_dir;
};

// Addresses named in the mails the back end writes itself (sign-up and recovery codes).
struct LinksConfig {
  std::string home;
  std::string blog;
  std::string community;
  std::string support_email;  // also the one address a signed-out client may mail
};

// Requests per hour; counted in the database, so several back ends share them.
struct LimitsConfig {
  int codes_per_address = 5;   // code mails to one address (per purpose)
  int codes_per_client = 20;   // code requests from one client address
  int verifies_per_client = 60;
  int mails_per_client = 30;   // mail endpoint, from one client address
  int mails_per_member = 20;   // mail endpoint, by one signed-in member
  // Wrong passwords per 15 minutes before password checks are refused (429) for the rest of the
  // window: for one account (the statement's other values) from one client address (and ten
  // times as many from all addresses), and from one client address for all accounts.
  int failed_signins_per_account = 10;
  int failed_signins_per_client = 30;
};

struct BackendConfig {
  std::string listen_address = "127.0.0.1";
  int port = 8443;  // 0: any free port (printed at start)
  std::string tls_certificate;
  std::string tls_private_key;
  bool plain_http = false;  // only when no certificate is configured; loopback tests
  std::string gateway_path = "/api/sql";
  std::string gateway_key;
  DatabaseConfig database;
  std::string results_dir;
  std::string replacements_file;
  RecognitionConfig recognition;
  MailConfig mail;
  LinksConfig links;
  LimitsConfig limits;
  std::string sample_job_id;  // the self-test's sample job: its result is readable by every live session
  int threads = 32;
  int max_connections = 1024;
  int max_connections_per_address = 64;  // open at once from one client address
  int header_timeout_seconds = 15;       // a request head (TLS handshake included) must be complete
  int body_timeout_seconds = 120;        // a body must be complete this long after its head
  // Balancers and proxies whose connections may name the client: the PROXY protocol header when
  // proxy_protocol is set, X-Forwarded-For otherwise.
  std::vector<std::string> trusted_proxies;
  bool proxy_protocol = false;
  bool verbose = false;
};

// Reads and checks the file; relative paths are taken from the file's folder. Throws ConfigError.
BackendConfig load_config(const std::string& path);
// The same from JSON text; relative paths are taken from base_dir.
BackendConfig parse_config(const std::string& json_text, const std::string& base_dir);

}  // namespace plimora::backend
