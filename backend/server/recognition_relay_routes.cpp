#include "backend/server/recognition_relay_routes.h"

#include <httplib.h>

#include "backend/server/recognition_relay.h"
#include "backend/server/sessions.h"

namespace plimora::backend {

namespace {
void reply(httplib::Response& res, const HttpAnswer& a) {
  res.status = a.status;
  res.set_content(a.body, a.content_type.c_str());
}

std::map<std::string, std::string> fields_of(const httplib::Request& req) {
  std::map<std::string, std::string> fields;
  for (const auto& [name, value] : req.params) fields.emplace(name, value);
  for (const auto& [name, file] : req.files) fields.emplace(name, file.content);
  return fields;
}
}  // namespace

void add_recognition_relay_routes(httplib::Server& http, const RecognitionConfig& config, RecognitionRelay& relay) {
  http.Post("/api/store_result.php", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.store_result(session_token_of(req), fields_of(req)));
  });
  http.Post("/api/delete_result.php", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.delete_result(session_token_of(req), fields_of(req)));
  });
  if (config.base_url.empty()) return;
  const std::string base = relay_base_path(config);  // "/v3/pdf/"
  auto upload = [&relay](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_file("file")) return reply(res, json_answer(400, nlohmann::ordered_json{{"error", "missing file"}}));
    const auto file = req.get_file_value("file");
    const std::string options = req.has_file("options_json") ? req.get_file_value("options_json").content : "";
    reply(res, relay.upload(session_token_of(req), file.content, file.filename, options));
  };
  http.Post(base, upload);
  if (base.size() > 1) http.Post(base.substr(0, base.size() - 1), upload);
  http.Get(base + R"(([A-Za-z0-9_-]+)\.lines\.mmd\.json)", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.result(session_token_of(req), req.matches[1]));
  });
  http.Get(base + R"(([A-Za-z0-9_-]+))", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.status(session_token_of(req), req.matches[1]));
  });
}

}  // namespace plimora::backend
