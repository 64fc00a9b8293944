#include "accounts/code_requests.h"

#include <nlohmann/json.hpp>

#include "service/gateway_client.h"
#include "service/http_client.h"
#include "service/service_settings.h"

namespace plimora {

namespace {

// The mail goes out before the answer comes, so this waits longer than a gateway call.
constexpr double kCodeTimeoutSeconds = 30;

CodeAnswer post(const std::string& path, nlohmann::ordered_json body) {
  CodeAnswer answer;
  const auto settings = service_settings();
  if (settings->web_host.empty()) {
    answer.error = "FTPUR is not set";
    return answer;
  }
  body["key"] = settings->gateway_key;
  http::RequestOptions options;
  options.timeout_seconds = kCodeTimeoutSeconds;
  options.headers = {"Accept: application/json"};
  const std::string session = session_header();
  if (!session.empty()) options.headers.push_back(session);
  const http::Response r = http::default_client().post_json("https://" + settings->web_host + path, body.dump(), options);
  if (!r.error.empty()) {
    answer.error = r.error;
    return answer;
  }
  answer.status = r.status;
  const auto parsed = nlohmann::json::parse(r.body, nullptr, false);
  if (parsed.is_object()) {
    if (parsed.contains("grant") && parsed["grant"].is_string()) answer.grant = parsed["grant"].get<std::string>();
    if (parsed.contains("tries_left") && parsed["tries_left"].is_number_integer())
      answer.tries_left = parsed["tries_left"].get<int>();
    if (parsed.contains("error") && parsed["error"].is_string()) answer.error = parsed["error"].get<std::string>();
  }
  if (answer.status == 200 && path.find("verify") != std::string::npos && answer.grant.empty()) {
    answer.status = 0;  // a verify answer without a grant is no answer
    answer.error = "no grant in the answer";
  }
  return answer;
}

}  // namespace

CodeAnswer request_code(const std::string& purpose, const std::string& email, const std::string& id) {
  nlohmann::ordered_json body;
  body["key"] = "";
  body["purpose"] = purpose;
  body["email"] = email;
  if (purpose == "recovery") body["id"] = id;
  return post("/api/request_code.php", std::move(body));
}

CodeAnswer verify_code(const std::string& purpose, const std::string& email, const std::string& code) {
  nlohmann::ordered_json body;
  body["key"] = "";
  body["purpose"] = purpose;
  body["email"] = email;
  body["code"] = code;
  return post("/api/verify_code.php", std::move(body));
}

}  // namespace plimora
