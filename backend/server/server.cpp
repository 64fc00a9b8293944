#include "backend/server/server.h"

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "backend/server/allow_list.h"
#include "backend/server/closing_reply.h"
#include "backend/server/codes.h"
#include "backend/server/database.h"
#include "backend/server/http_listener.h"
#include "backend/server/mail_endpoint.h"
#include "backend/server/mariadb_database.h"
#include "backend/server/request_limits.h"
#include "backend/server/result_access.h"
#include "backend/server/recognition_relay.h"
#include "backend/server/recognition_relay_routes.h"
#include "backend/server/result_files.h"
#include "backend/server/schema.h"
#include "backend/server/server_log.h"
#include "backend/server/sessions.h"
#include "backend/server/sql_gateway.h"
#include "backend/server/sqlite_database.h"
#include "core/resource_path.h"
#include "core/version.h"

namespace plimora::backend {

namespace fs = std::filesystem;

namespace {

ConnectionPool::Factory connection_factory(const DatabaseConfig& db) {
  if (db.driver == "mariadb") return [db] { return open_mariadb(db); };
  auto write_lock = std::make_shared<std::mutex>();
  return [path = db.sqlite_path, write_lock] { return open_sqlite(path, write_lock); };
}

void reply(httplib::Response& res, const HttpAnswer& a) {
  res.status = a.status;
  res.set_content(a.body, a.content_type.c_str());
}

}  // namespace

struct BackendServer::Impl {
  BackendConfig config;
  ConnectionPool pool;
  AllowList allowed;
  SqlGateway gateway;
  std::unique_ptr<RequestRouter> http;
  std::unique_ptr<RecognitionRelay> relay;
  std::unique_ptr<HttpListener> listener;

  explicit Impl(BackendConfig c)
      : config(std::move(c)),
        pool(connection_factory(config.database), config.database.pool_size),
        allowed(client_statements(), key_column_of),
        gateway(config.gateway_key, allowed, pool, config.limits) {
    if (config.replacements_file.empty()) config.replacements_file = resource_path("latex_replacements.json");
    if (config.database.driver == "sqlite") {
      fs::path parent = fs::u8path(config.database.sqlite_path).parent_path();
      if (!parent.empty()) fs::create_directories(parent);
    }
    fs::create_directories(fs::u8path(config.results_dir));
    {
      auto lease = pool.acquire();
      create_schema(*lease, kVersion);
    }
    relay = std::make_unique<RecognitionRelay>(config, pool, session_member_number(), service_calls(config.recognition));
    std::shared_ptr<SSL_CTX> tls;
    if (!config.tls_certificate.empty() && !config.tls_private_key.empty()) {
      tls = server_tls_context(config.tls_certificate, config.tls_private_key);
      if (!tls) throw ConfigError("cannot load the TLS certificate or key");
    }
    http = std::make_unique<RequestRouter>();
    routes();
    ListenerSettings s;
    s.address = config.listen_address;
    s.port = config.port;
    s.threads = config.threads;
    s.max_connections = config.max_connections;
    s.max_per_address = config.max_connections_per_address;
    s.header_seconds = config.header_timeout_seconds;
    s.body_seconds = config.body_timeout_seconds;
    s.proxies = TrustedProxies(config.trusted_proxies);
    s.proxy_protocol = config.proxy_protocol;
    // Clients keep their connection for the statements that follow one another; an idle one
    // holds a worker thread, so it is let go soon.
    s.keep_alive_seconds = 2;
    s.keep_alive_requests = 1000;
    listener = std::make_unique<HttpListener>(s, *http, tls);
  }

  void routes() {
    // Every body states its length and fits its route before a byte of it is read; the library
    // would read a chunked body of any size. A client that waits for "100 Continue" learns of the
    // refusal before it sends the body.
    const BodyLimits limits{config.gateway_path, relay_upload_paths(config.recognition),
                            static_cast<size_t>(config.recognition.max_upload_bytes)};
    http->set_payload_max_length(limits.largest());
    auto refusal_of = [limits](const httplib::Request& req) {
      return refuse_body(limits, req.method, req.path, req.get_header_value("Transfer-Encoding"),
                         req.get_header_value("Content-Length"));
    };
    auto refuse = [](const httplib::Request& req, httplib::Response& res, const HttpAnswer& refusal) {
      log_line("refused a request body for " + req.path + " from " + req.remote_addr + ": HTTP " + std::to_string(refusal.status));
      reply_and_close(res, refusal);
    };
    // An upload without a live session is also refused before its body comes.
    const std::vector<std::string> uploads = limits.upload_paths;
    http->set_expect_100_continue_handler([this, refusal_of, refuse, uploads](const httplib::Request& req, httplib::Response& res) {
      auto refusal = refusal_of(req);
      if (!refusal && std::find(uploads.begin(), uploads.end(), req.path) != uploads.end()) {
        HttpAnswer no_upload;
        if (!relay->upload_member(session_token_of(req), no_upload)) refusal = no_upload;
      }
      if (!refusal) return 100;
      refuse(req, res, *refusal);
      return refusal->status;
    });
    http->set_pre_routing_handler([refusal_of, refuse](const httplib::Request& req, httplib::Response& res) {
      auto refusal = refusal_of(req);
      if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
      refuse(req, res, *refusal);
      return httplib::Server::HandlerResponse::Handled;
    });
    if (config.verbose) {
      http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        log_line(req.method + " " + req.path + " " + std::to_string(res.status));
      });
    }

    http->Post(config.gateway_path, [this](const httplib::Request& req, httplib::Response& res) {
      reply(res, gateway.handle(req.body, req.remote_addr));
    });
    http->Get(R"(/json/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      reply(res, serve_member_result(config, pool, session_token_of(req), req.matches[1].str()));
    });
    http->Get("/latex/latex_replacements.json", [this](const httplib::Request&, httplib::Response& res) {
      reply(res, serve_replacements(config.replacements_file));
    });
    http->Get("/latex/latex_replacements.json.sig", [this](const httplib::Request&, httplib::Response& res) {
      reply(res, serve_replacements_signature(config.replacements_file));
    });
    http->Post("/save_json_data.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::map<std::string, std::string> fields;
      for (const auto& [name, value] : req.params) fields.emplace(name, value);
      for (const auto& [name, file] : req.files) fields.emplace(name, file.content);
      const RecognitionConfig rec = config.recognition;
      Fetcher fetch = [rec](const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) {
        return http_get(url, headers, rec.ca_file, rec.timeout_seconds, kMaxResultBytes);
      };
      fields = with_own_service(config.recognition, req.get_header_value("Host"), std::move(fields));
      reply(res, save_member_result(config, pool, session_token_of(req), fields, fetch));
    });
    http->Post("/api/send_email_api.php", [this](const httplib::Request& req, httplib::Response& res) {
      MailRequester who;
      try {
        who.member = request_member(pool, req);
      } catch (const std::exception& e) {
        log_line(std::string("mail: session: ") + e.what());
      }
      who.client_address = req.remote_addr;
      reply(res, handle_mail_request(config, pool, who, req.body));
    });
    add_recognition_relay_routes(*http, config.recognition, *relay);
    http->Post("/api/request_code.php", [this](const httplib::Request& req, httplib::Response& res) {
      reply(res, handle_request_code(config, pool, req.remote_addr, req.body));
    });
    http->Post("/api/verify_code.php", [this](const httplib::Request& req, httplib::Response& res) {
      reply(res, handle_verify_code(config, pool, req.remote_addr, req.body));
    });
  }
};

BackendServer::BackendServer(BackendConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
BackendServer::~BackendServer() = default;

int BackendServer::bind() { return impl_->listener->bind(); }

void BackendServer::run() { impl_->listener->run(); }
void BackendServer::stop() { impl_->listener->stop(); }
std::string BackendServer::scheme() const {
  return impl_->config.tls_certificate.empty() || impl_->config.tls_private_key.empty() ? "http" : "https";
}

}  // namespace plimora::backend
