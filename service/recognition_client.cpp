#include "service/recognition_client.h"

#include "core/log.h"
#include "service/gateway_client.h"

namespace plimora::recognition {

namespace {
http::RequestOptions with_session(double timeout) {
  http::RequestOptions o;
  o.timeout_seconds = timeout;
  // The back end relays the service with its own key; the client sends only its session.
  const std::string session = session_header();
  if (!session.empty()) o.headers.push_back(session);
  return o;
}

const nlohmann::json* field(const std::optional<nlohmann::json>& body, const char* name) {
  if (!body || !body->is_object()) return nullptr;
  auto it = body->find(name);
  return it == body->end() ? nullptr : &*it;
}

std::string as_text(const nlohmann::json* v) {
  if (!v || v->is_null()) return "";
  return v->is_string() ? v->get<std::string>() : v->dump();
}
}  // namespace

nlohmann::ordered_json upload_options(const std::string& page_ranges) {
  nlohmann::ordered_json o;
  o["conversion_formats"] = {{"docx", false}, {"tex.zip", false}};
  o["math_inline_delimiters"] = {"$", "$"};
  o["math_display_delimiters "] = {"$$", "$$"};  // the service's key carries the blank
  o["enable_tables_fallback"] = true;
  o["numbers_default_to_math"] = true;
  o["rm_spaces"] = true;
  o["include_chemistry_as_image"] = true;
  o["include_smiles"] = false;
  if (!page_ranges.empty()) o["page_ranges"] = page_ranges;
  return o;
}

UploadOutcome upload_pdf(const ServiceSettings& settings, const std::string& pdf_path,
                         const std::string& page_ranges, double timeout_seconds) {
  UploadOutcome out;
  const http::HttpClient client(service_ca_file());
  auto r = client.post_multipart(settings.math_api_base, {{"options_json", upload_options(page_ranges).dump()}},
                                 {http::FilePart{"file", pdf_path, "", "application/pdf"}},
                                 with_session(timeout_seconds));
  out.status = r.status;
  if (!r.ok()) {
    out.error = r.failure() + (r.body.empty() ? "" : " " + r.body);
    if (out.too_large()) {
      auto j = nlohmann::json::parse(r.body, nullptr, false);
      if (j.is_object() && j.contains("max_bytes") && j["max_bytes"].is_number_unsigned())
        out.max_bytes = j["max_bytes"].get<long long>();
    }
    return out;
  }
  try {
    auto j = nlohmann::json::parse(r.body);
    if (!j.is_object() || !j.contains("pdf_id")) {
      out.error = "no pdf_id in " + r.body;
      return out;
    }
    out.pdf_id = as_text(&j["pdf_id"]);
  } catch (const std::exception& e) {
    out.error = std::string("answer is not JSON: ") + e.what();
  }
  return out;
}

bool StatusAnswer::has_status() const { return field(body, "status") != nullptr; }

std::string StatusAnswer::status() const {
  const nlohmann::json* s = field(body, "status");
  return s ? as_text(s) : "completed";
}

std::string StatusAnswer::error_text() const { return as_text(field(body, "error")); }

std::string StatusAnswer::input_file() const { return as_text(field(body, "input_file")); }

long long StatusAnswer::page_count() const {
  const nlohmann::json* n = field(body, "num_pages");
  if (!n || n->is_null()) n = field(body, "num_pages_completed");
  return n && n->is_number() ? n->get<long long>() : 0;
}

StatusAnswer get_status(const ServiceSettings& settings, const std::string& pdf_id, double timeout_seconds) {
  StatusAnswer a;
  const http::HttpClient client(service_ca_file());
  auto r = client.get(settings.math_api_base + pdf_id, with_session(timeout_seconds));
  if (!r.ok()) {
    a.error = r.failure();
    return a;
  }
  try {
    a.body = nlohmann::json::parse(r.body);
  } catch (const std::exception& e) {
    a.error = std::string("status answer is not JSON: ") + e.what();
  }
  return a;
}

http::Response fetch_result(const ServiceSettings& settings, const std::string& pdf_id, double timeout_seconds) {
  const http::HttpClient client(service_ca_file());
  return client.get(settings.math_api_base + pdf_id + ".lines.mmd.json", with_session(timeout_seconds));
}

StoreOutcome save_json_data(const ServiceSettings& settings, const std::string& pdf_id) {
  StoreOutcome out;
  const http::HttpClient client(service_ca_file());
  http::RequestOptions o;
  o.timeout_seconds = 60;
  const std::string session = session_header();
  if (!session.empty()) o.headers.push_back(session);
  http::Fields fields = {{"pdfid", pdf_id}, {"mathapi_url", settings.math_api_base}, {"filename", pdf_id + ".json"}};
  auto r = client.post_form("https://" + settings.web_host + "/save_json_data.php", fields, o);
  if (!r.error.empty() || r.status != 200) {
    log_error("HTTP 오류: " + std::to_string(r.status) + " - " + (r.error.empty() ? r.body : r.error));
    out.failure = "서버 연결 오류가 발생했습니다. (상태코드: " + std::to_string(r.status) + ")";
    return out;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(r.body);
  } catch (const std::exception&) {
    log_error("서버 응답이 유효한 JSON이 아닙니다: " + r.body);
    out.failure = "서버 응답 형식 오류가 발생했습니다.";
    return out;
  }
  if (!j.is_object() || !j.contains("success") || j["success"] != true) {
    const std::string why = j.is_object() && j.contains("error") && !j["error"].is_null() ? as_text(&j["error"]) : "알 수 없는 오류";
    log_error("서버 저장 실패: " + why);
    out.failure = "서버에서 파일 처리 중 오류가 발생했습니다.";
    return out;
  }
  out.ok = true;
  if (j.contains("file_size") && j["file_size"].is_number()) out.file_size = j["file_size"].get<long long>();
  return out;
}

}  // namespace plimora::recognition
