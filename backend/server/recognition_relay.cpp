#include "backend/server/recognition_relay.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "backend/server/result_access.h"
#include "backend/server/result_files.h"
#include "backend/server/sessions.h"
#include "backend/server/schema.h"
#include "backend/server/server_log.h"

namespace plimora::backend {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Largest answer of the service to an upload.
constexpr size_t kMaxAnswerBytes = 1u << 20;

HttpAnswer error_answer(int status, const std::string& error) { return json_answer(status, ordered_json{{"error", error}}); }

HttpAnswer store_answer(int status, bool success, const std::string& error, long long size) {
  return json_answer(status, ordered_json{{"success", success}, {"error", error}, {"file_size", size}});
}

std::string field(const std::map<std::string, std::string>& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// The service's answer passed on; a service that cannot be reached is a 502.
HttpAnswer passed_on(const FetchResult& r) {
  if (!r.ok) {
    log_line("recognition relay: service unreachable: " + r.error);
    return error_answer(502, "recognition service unreachable");
  }
  return {static_cast<int>(r.status), r.body, "application/json"};
}

// The pdfid and filename fields of a store or delete: the pdfid, or nothing with the refusal.
std::optional<std::string> result_name(const std::map<std::string, std::string>& fields, HttpAnswer& refusal) {
  const std::string pdfid = field(fields, "pdfid");
  std::string filename = field(fields, "filename");
  if (!valid_result_id(pdfid)) {
    refusal = store_answer(400, false, "invalid pdfid", 0);
    return std::nullopt;
  }
  if (!filename.empty() && filename != pdfid + ".json") {
    refusal = store_answer(400, false, "filename must be the pdfid followed by .json", 0);
    return std::nullopt;
  }
  return pdfid;
}

}  // namespace

ServiceCalls service_calls(const RecognitionConfig& config) {
  ServiceCalls c;
  const std::string ca = config.ca_file;
  const long timeout = config.timeout_seconds;
  c.get = [ca, timeout](const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) {
    return http_get(url, headers, ca, timeout, kMaxResultBytes);
  };
  c.upload = [ca](const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& path, const std::string& name, const std::string& options) {
    return http_post_file(url, headers, path, name, options, ca, 300, kMaxAnswerBytes);
  };
  return c;
}

std::string relay_base_path(const RecognitionConfig& config) {
  // "https://host:port/v3/pdf/" -> "/v3/pdf/"
  const std::string& url = config.base_url;
  auto scheme = url.find("://");
  auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::map<std::string, std::string> with_own_service(const RecognitionConfig& config, const std::string& host,
                                                    std::map<std::string, std::string> fields) {
  auto it = fields.find("mathapi_url");
  if (it == fields.end() || host.empty() || it->second != "https://" + host + relay_base_path(config)) return fields;
  it->second = config.base_url;
  fields["app_id"] = config.app_id;
  fields["app_key"] = config.app_key;
  return fields;
}

MemberOfSession session_member_number() {
  return [](Connection& c, const std::string& token) -> std::optional<long long> {
    auto m = session_member(c, token);
    if (!m) return std::nullopt;
    return m->member_number;
  };
}

RecognitionRelay::RecognitionRelay(const BackendConfig& config, ConnectionPool& pool, MemberOfSession member_of,
                                   ServiceCalls calls)
    : config_(config), pool_(pool), member_of_(std::move(member_of)), calls_(std::move(calls)) {
}

std::vector<std::pair<std::string, std::string>> RecognitionRelay::keys() const {
  return {{"app_id", config_.recognition.app_id}, {"app_key", config_.recognition.app_key}};
}

std::optional<long long> RecognitionRelay::member(const std::string& token, HttpAnswer& refusal) {
  std::optional<long long> m;
  if (!token.empty() && member_of_) {
    try {
      auto lease = pool_.acquire();
      m = member_of_(*lease, token);
    } catch (const std::exception& e) {
      log_line(std::string("recognition relay: session check failed: ") + e.what());
      refusal = error_answer(500, "session check failed");
      return std::nullopt;
    }
  }
  if (!m) refusal = error_answer(401, "sign-in required");
  return m;
}

bool RecognitionRelay::owns(long long member, const std::string& pdf_id) {
  auto lease = pool_.acquire();
  return member_owns_job(*lease, member, pdf_id);
}

std::optional<long long> RecognitionRelay::upload_member(const std::string& token, HttpAnswer& refusal) {
  auto m = member(token, refusal);
  if (m && config_.recognition.base_url.empty()) {
    refusal = error_answer(503, "no recognition service configured");
    return std::nullopt;
  }
  return m;
}

HttpAnswer RecognitionRelay::upload(long long member, const std::string& file_path, const std::string& file_name,
                                    const std::string& options_json) {
  const std::optional<long long> m = member;
  FetchResult r = calls_.upload(config_.recognition.base_url, keys(), file_path, file_name, options_json);
  HttpAnswer answer = passed_on(r);
  if (!r.ok || r.status != 200) return answer;
  nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
  if (j.is_object() && j.contains("pdf_id") && j["pdf_id"].is_string() && !j["pdf_id"].get<std::string>().empty()) {
    try {
      auto lease = pool_.acquire();
      lease->execute(std::string("INSERT INTO `") + kRecognitionOwnerTable + "` (`pdfid`,`회원고유번호`) VALUES (?,?)",
                     {j["pdf_id"].get<std::string>(), *m});
    } catch (const std::exception& e) {
      // The job could not be recorded as the member's: nobody could follow it.
      log_line(std::string("recognition relay: cannot record the upload: ") + e.what());
      return error_answer(500, "the upload could not be recorded");
    }
  }
  return answer;
}

HttpAnswer RecognitionRelay::status(const std::string& token, const std::string& pdf_id) {
  HttpAnswer refusal;
  auto m = member(token, refusal);
  if (!m) return refusal;
  if (!valid_result_id(pdf_id) || !owns(*m, pdf_id)) return error_answer(403, "not your job");
  return passed_on(calls_.get(config_.recognition.base_url + pdf_id, keys()));
}

HttpAnswer RecognitionRelay::result(const std::string& token, const std::string& pdf_id) {
  HttpAnswer refusal;
  auto m = member(token, refusal);
  if (!m) return refusal;
  if (!valid_result_id(pdf_id) || !owns(*m, pdf_id)) return error_answer(403, "not your job");
  return passed_on(calls_.get(config_.recognition.base_url + pdf_id + ".lines.mmd.json", keys()));
}

HttpAnswer RecognitionRelay::store_result(const std::string& token, const std::map<std::string, std::string>& fields) {
  HttpAnswer refusal;
  auto m = member(token, refusal);
  if (!m) return store_answer(refusal.status, false, "sign-in required", 0);
  auto pdfid = result_name(fields, refusal);
  if (!pdfid) return refusal;
  if (!owns(*m, *pdfid)) return store_answer(403, false, "not your job", 0);
  const std::string body = field(fields, "result");
  if (body.size() > kMaxResultBytes) return store_answer(413, false, "result too large", 0);
  if (!nlohmann::json::accept(body)) return store_answer(400, false, "result is not JSON", 0);
  try {
    fs::create_directories(fs::u8path(config_.results_dir));
    write_file_atomically(*result_path(config_.results_dir, *pdfid + ".json"), body);
  } catch (const std::exception& e) {
    log_line(std::string("store_result: ") + e.what());
    return store_answer(500, false, "the result could not be stored", 0);
  }
  return store_answer(200, true, "", static_cast<long long>(body.size()));
}

HttpAnswer RecognitionRelay::delete_result(const std::string& token, const std::map<std::string, std::string>& fields) {
  HttpAnswer refusal;
  auto m = member(token, refusal);
  if (!m) return json_answer(refusal.status, ordered_json{{"success", false}, {"error", "sign-in required"}});
  auto pdfid = result_name(fields, refusal);
  if (!pdfid) return refusal;
  if (!owns(*m, *pdfid)) return json_answer(403, ordered_json{{"success", false}, {"error", "not your job"}});
  std::error_code ec;
  fs::remove(fs::u8path(*result_path(config_.results_dir, *pdfid + ".json")), ec);
  if (ec) {
    log_line("delete_result: " + ec.message());
    return json_answer(500, ordered_json{{"success", false}, {"error", "the result could not be removed"}});
  }
  return json_answer(200, ordered_json{{"success", true}, {"error", ""}});
}

}  // namespace plimora::backend
