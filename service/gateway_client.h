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

// The request body: {"sql": ..., "params": [...] or null, "key": ...}, in that order.
std::string gateway_request_body(const std::string& sql_template, const SqlParams& params, const std::string& key);

// One call to the given endpoint; an address that is not https:// gives nothing and sends nothing.
std::optional<GatewayAnswer> mysqll_at(const GatewayEndpoint& endpoint, const std::string& sql_template,
                                       const SqlParams& params = {});

// One call to the process-wide gateway (service settings: API_URL2, API_KEY, the CA file).
// No parameters are sent as null.
std::optional<GatewayAnswer> mysqll(const std::string& sql_template, const SqlParams& params = {});

}  // namespace plimora
