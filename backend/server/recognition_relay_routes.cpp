#include "backend/server/recognition_relay_routes.h"

#include <httplib.h>

#include "backend/server/closing_reply.h"
#include "backend/server/recognition_relay.h"
#include "backend/server/server_log.h"
#include "backend/server/sessions.h"
#include "backend/server/upload_spool.h"

namespace plimora::backend {

namespace {
constexpr unsigned long kDrainedBytes = 1ul << 20;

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

std::vector<std::string> relay_upload_paths(const RecognitionConfig& config) {
  if (config.base_url.empty()) return {};
  const std::string base = relay_base_path(config);
  if (base.size() > 1) return {base, base.substr(0, base.size() - 1)};
  return {base};
}

void add_recognition_relay_routes(httplib::Server& http, const RecognitionConfig& config, RecognitionRelay& relay) {
  http.Post("/api/store_result.php", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.store_result(session_token_of(req), fields_of(req)));
  });
  http.Post("/api/delete_result.php", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.delete_result(session_token_of(req), fields_of(req)));
  });
  if (config.base_url.empty()) return;
  const std::string base = relay_base_path(config);  // "/v3/pdf/"
  // The session is checked before the body is read; the PDF is kept on disk, not in memory.
  auto upload = [&relay](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
    // A small body is read and dropped, so that the client, still sending, gets the answer; a
    // larger one is cut off with the connection.
    auto refuse = [&req, &res, &content](const HttpAnswer& a) {
      const std::string length = req.get_header_value("Content-Length");
      const bool small = !length.empty() && length.size() < 8 && std::stoul(length) <= kDrainedBytes;
      bool drained = false;
      if (small && req.is_multipart_form_data())
        drained = content([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
      else if (small)
        drained = content([](const char*, size_t) { return true; });
      if (drained)
        reply(res, a);
      else
        reply_and_close(res, a);
    };
    HttpAnswer refusal;
    auto member = relay.upload_member(session_token_of(req), refusal);
    if (!member) return refuse(refusal);
    if (!req.is_multipart_form_data()) return refuse(json_answer(400, nlohmann::ordered_json{{"error", "missing file"}}));
    UploadSpool spool;
    if (!spool.read(content)) {
      log_line("recognition relay: upload from " + req.remote_addr + " not read: " + spool.error());
      // Part of the body was read: the rest is not.
      if (spool.local_fault())
        return reply_and_close(res, json_answer(500, nlohmann::ordered_json{{"error", "the upload could not be stored"}}));
      return reply_and_close(res, json_answer(400, nlohmann::ordered_json{{"error", "the upload could not be read"}}));
    }
    if (!spool.has_file()) return reply(res, json_answer(400, nlohmann::ordered_json{{"error", "missing file"}}));
    reply(res, relay.upload(*member, spool.path(), spool.file_name(), spool.options_json()));
  };
  for (const std::string& path : relay_upload_paths(config)) http.Post(path, upload);
  http.Get(base + R"(([A-Za-z0-9_-]+)\.lines\.mmd\.json)", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.result(session_token_of(req), req.matches[1]));
  });
  http.Get(base + R"(([A-Za-z0-9_-]+))", [&relay](const httplib::Request& req, httplib::Response& res) {
    reply(res, relay.status(session_token_of(req), req.matches[1]));
  });
}

}  // namespace plimora::backend
