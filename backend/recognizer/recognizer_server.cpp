#include "backend/recognizer/recognizer_server.h"

#include <regex>

namespace plimora::recognizer {

namespace {
void send(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  res.set_content(a.body, a.content_type.c_str());
}

bool check_keys(const httplib::Request& req, httplib::Response& res, const RecognitionService& service) {
  if (service.authorized(req.get_header_value("app_id"), req.get_header_value("app_key"))) return true;
  res.status = 401;
  res.set_content(R"({"error":"app_id and app_key are not valid"})", "application/json");
  return false;
}
}  // namespace

std::unique_ptr<httplib::Server> make_server(const RecognizerConfig& config, RecognitionService& service) {
  std::unique_ptr<httplib::Server> server;
  if (!config.cert.empty())
    server = std::make_unique<httplib::SSLServer>(config.cert.c_str(), config.key.c_str());
  else
    server = std::make_unique<httplib::Server>();
  if (!server->is_valid()) return nullptr;
  server->set_payload_max_length(200u << 20);
  server->set_tcp_nodelay(true);  // small answers must not wait for the client's delayed ACK

  const std::string base = config.base_path;                  // "/v3/pdf/"
  const std::string bare = base.substr(0, base.size() - 1);   // "/v3/pdf"
  auto upload = [&service](const httplib::Request& req, httplib::Response& res) {
    if (!check_keys(req, res, service)) return;
    if (!req.has_file("file")) {
      send(res, Answer{400, R"({"error":"missing file"})"});
      return;
    }
    const auto file = req.get_file_value("file");
    const std::string options = req.has_file("options_json") ? req.get_file_value("options_json").content : "";
    send(res, service.upload(file.content, file.filename, options));
  };
  server->Post(base, upload);
  server->Post(bare, upload);

  // Result before status: the id pattern holds no dot, so the two never overlap.
  server->Get(base + R"(([0-9a-f]+)\.lines\.mmd\.json)", [&service](const httplib::Request& req, httplib::Response& res) {
    if (!check_keys(req, res, service)) return;
    send(res, service.result(req.matches[1]));
  });
  server->Get(base + R"(([0-9a-f]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    if (!check_keys(req, res, service)) return;
    send(res, service.status(req.matches[1]));
  });
  // Picture links are fetched without keys, as a browser would.
  server->Get(R"(/img/([0-9a-f]+-[0-9]+\.jpg))", [&service](const httplib::Request& req, httplib::Response& res) {
    std::map<std::string, std::string> query;
    for (const auto& [k, v] : req.params) query[k] = v;
    send(res, service.picture(req.matches[1], query));
  });
  return server;
}

}  // namespace plimora::recognizer
