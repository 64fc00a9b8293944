#include "service/gateway_client.h"

#include <map>
#include <mutex>

#include "service/http_client.h"
#include "service/service_settings.h"

namespace plimora {

namespace {
std::mutex session_mutex;
std::string session_value;

// One client per CA file for the life of the process: its finished handles keep their
// connections and TLS sessions, so consecutive statements do not connect again.
http::HttpClient client_for(const std::string& ca_file) {
  static std::mutex clients_mutex;
  static std::map<std::string, http::HttpClient> clients;
  std::lock_guard<std::mutex> lock(clients_mutex);
  auto it = clients.find(ca_file);
  if (it == clients.end()) it = clients.emplace(ca_file, http::HttpClient(ca_file)).first;
  return it->second;  // copies share the handle pool
}
}  // namespace

void set_session_token(const std::string& token) {
  std::lock_guard<std::mutex> lock(session_mutex);
  session_value = token;
}

std::string session_token() {
  std::lock_guard<std::mutex> lock(session_mutex);
  return session_value;
}

std::string session_header() {
  std::string token = session_token();
  return token.empty() ? std::string() : "X-Plimora-Session: " + token;
}

std::string gateway_request_body(const std::string& sql_template, const SqlParams& params, const std::string& key,
                                 const GatewayExtras& extras) {
  nlohmann::ordered_json request;
  request["sql"] = sql_template;
  request["params"] = params.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(params);
  request["key"] = key;
  if (!extras.session.empty()) request["session"] = extras.session;
  if (!extras.grant.empty()) request["grant"] = extras.grant;
  if (!extras.device.empty()) request["device"] = extras.device;
  return request.dump();  // throws on text that is not UTF-8
}

std::optional<GatewayAnswer> mysqll_at(const GatewayEndpoint& endpoint, const std::string& sql_template,
                                       const SqlParams& params, const GatewayExtras& extras) {
  try {
    // The key travels in the body: never over plain HTTP.
    if (endpoint.url.rfind("https://", 0) != 0) return std::nullopt;
    http::RequestOptions options;
    options.timeout_seconds = endpoint.timeout_seconds;
    options.headers = {"Accept: application/json"};
    http::Response r = client_for(endpoint.ca_file)
                           .post_json(endpoint.url, gateway_request_body(sql_template, params, endpoint.key, extras), options);
    if (!r.ok()) return std::nullopt;
    GatewayAnswer answer = GatewayAnswer::parse(r.body, nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return answer;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<GatewayAnswer> mysqll_with(const std::string& sql_template, const SqlParams& params,
                                         const GatewayExtras& extras) {
  auto s = service_settings();
  GatewayEndpoint endpoint{s->gateway_url, s->gateway_key, service_ca_file(), 5};
  GatewayExtras with_session = extras;
  if (with_session.session.empty()) with_session.session = session_token();
  return mysqll_at(endpoint, sql_template, params, with_session);
}

std::optional<GatewayAnswer> mysqll(const std::string& sql_template, const SqlParams& params) {
  return mysqll_with(sql_template, params, {});
}

}  // namespace plimora
