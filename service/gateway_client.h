// The SQL gateway client: one statement template with its parameters posted as JSON over HTTPS,
// the answer's JSON returned as parsed. Any failure gives no answer; nothing is logged and
// nothing retried, each caller decides. Calls keep no state and may run on several threads.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace plimora {

using GatewayAnswer = nlohmann::ordered_json;
using SqlParams = std::vector<nlohmann::ordered_json>;

// Where a gateway call goes.
struct GatewayEndpoint {
  std::string url;
  std::string key;
  std::string ca_file;  // empty: the system's root list
  double timeout_seconds = 5;
};

// Members sent beside "key" when not empty: the signed-in session's token, the one-time grant that
// a mailed code earned (sign-up insert, recovery password update), the device token (sign-up).
struct GatewayExtras {
  std::string session;
  std::string grant;
  std::string device;
};

// The request body: {"sql": ..., "params": [...] or null, "key": ..., then "session", "grant",
// "device" where given}, in that order.
std::string gateway_request_body(const std::string& sql_template, const SqlParams& params, const std::string& key,
                                 const GatewayExtras& extras = {});

// One call to the given endpoint; an address that is not https:// gives nothing and sends nothing.
std::optional<GatewayAnswer> mysqll_at(const GatewayEndpoint& endpoint, const std::string& sql_template,
                                       const SqlParams& params = {}, const GatewayExtras& extras = {});

// The process-wide session token: set at sign-in, sent by mysqll with every statement and by
// the web calls as the header X-Plimora-Session. Empty before sign-in.
void set_session_token(const std::string& token);
std::string session_token();
// "X-Plimora-Session: <token>", or empty when no one is signed in.
std::string session_header();

// One call to the process-wide gateway (service settings: API_URL2, API_KEY, the CA file),
// with the process-wide session token. No parameters are sent as null.
std::optional<GatewayAnswer> mysqll(const std::string& sql_template, const SqlParams& params = {});
// The same with a grant or a device token beside the session.
std::optional<GatewayAnswer> mysqll_with(const std::string& sql_template, const SqlParams& params,
                                         const GatewayExtras& extras);

}  // namespace plimora
