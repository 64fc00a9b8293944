#include "service/gateway_client.h"

#include "service/http_client.h"
#include "service/service_settings.h"

namespace plimora {

std::string gateway_request_body(const std::string& sql_template, const SqlParams& params, const std::string& key) {
  nlohmann::ordered_json request;
  request["sql"] = sql_template;
  request["params"] = params.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(params);
  request["key"] = key;
  return request.dump();  // throws on text that is not UTF-8
}

std::optional<GatewayAnswer> mysqll_at(const GatewayEndpoint& endpoint, const std::string& sql_template,
                                       const SqlParams& params) {
  try {
    // The key travels in the body: never over plain HTTP.
    if (endpoint.url.rfind("https://", 0) != 0) return std::nullopt;
    http::RequestOptions options;
    options.timeout_seconds = endpoint.timeout_seconds;
    options.headers = {"Accept: application/json"};
    http::Response r = http::HttpClient(endpoint.ca_file)
                           .post_json(endpoint.url, gateway_request_body(sql_template, params, endpoint.key), options);
    if (!r.ok()) return std::nullopt;
    GatewayAnswer answer = GatewayAnswer::parse(r.body, nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return answer;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<GatewayAnswer> mysqll(const std::string& sql_template, const SqlParams& params) {
  auto s = service_settings();
  GatewayEndpoint endpoint{s->gateway_url, s->gateway_key, service_ca_file(), 5};
  return mysqll_at(endpoint, sql_template, params);
}

}  // namespace plimora
