#include "backend/server/result_files.h"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "backend/server/server_log.h"

namespace plimora::backend {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

HttpAnswer save_answer(int status, bool success, const std::string& error, long long size) {
  return json_answer(status, ordered_json{{"success", success}, {"error", error}, {"file_size", size}});
}

std::string field(const std::map<std::string, std::string>& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

bool valid_result_id(const std::string& pdfid) {
  if (pdfid.empty() || pdfid.size() > 128) return false;
  for (char c : pdfid) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> result_path(const std::string& results_dir, const std::string& file_name) {
  const std::string suffix = ".json";
  if (file_name.size() <= suffix.size() || file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  std::string id = file_name.substr(0, file_name.size() - suffix.size());
  if (!valid_result_id(id)) return std::nullopt;
  return (fs::u8path(results_dir) / fs::u8path(id + suffix)).u8string();
}

HttpAnswer serve_result(const std::string& results_dir, const std::string& file_name) {
  auto path = result_path(results_dir, file_name);
  if (!path) return text_answer(400, "invalid result name\n");
  std::error_code ec;
  if (!fs::is_regular_file(fs::u8path(*path), ec)) return text_answer(404, "not found\n");
  std::string body;
  if (!read_file(*path, body)) return text_answer(404, "not found\n");
  return {200, std::move(body), "application/json"};
}

HttpAnswer serve_replacements(const std::string& path) {
  std::string body;
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(fs::u8path(path), ec) || !read_file(path, body))
    return text_answer(404, "not found\n");
  return {200, std::move(body), "application/json"};
}

HttpAnswer serve_replacements_signature(const std::string& path) {
  if (path.empty()) return text_answer(404, "not found\n");
  const std::string sig = path + ".sig";
  std::string body;
  std::error_code ec;
  if (!fs::is_regular_file(fs::u8path(sig), ec) || !read_file(sig, body)) return text_answer(404, "not found\n");
  return {200, std::move(body), "text/plain"};
}

void write_file_atomically(const std::string& path, const std::string& bytes) {
  fs::path target = fs::u8path(path);
  unsigned char rnd[8];
  randombytes_buf(rnd, sizeof rnd);
  char hex[sizeof rnd * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, rnd, sizeof rnd);
  fs::path tmp = target;
  tmp += std::string(".tmp-") + hex;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw std::runtime_error("cannot write " + tmp.u8string());
    }
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot store " + target.u8string());
  }
}

HttpAnswer save_json_data(const BackendConfig& config, const std::map<std::string, std::string>& fields,
                          const Fetcher& fetch) {
  const std::string pdfid = field(fields, "pdfid");
  const std::string base = field(fields, "mathapi_url");
  std::string filename = field(fields, "filename");
  if (!valid_result_id(pdfid)) return save_answer(400, false, "invalid pdfid", 0);
  if (filename.empty()) filename = pdfid + ".json";
  if (filename != pdfid + ".json") return save_answer(400, false, "filename must be the pdfid followed by .json", 0);
  if (config.recognition.base_url.empty() || base != config.recognition.base_url) {
    log_line("save_json_data: refused a foreign recognition address");
    return save_answer(403, false, "mathapi_url is not the configured recognition service", 0);
  }
  std::string app_id = field(fields, "app_id");
  std::string app_key = field(fields, "app_key");
  if (app_id.empty() && app_key.empty()) {
    app_id = config.recognition.app_id;
    app_key = config.recognition.app_key;
  }
  if (!header_value_safe(app_id) || !header_value_safe(app_key))
    return save_answer(400, false, "app_id and app_key must be printable text", 0);

  FetchResult got = fetch(base + pdfid + ".lines.mmd.json", {{"app_id", app_id}, {"app_key", app_key}});
  if (!got.ok) {
    log_line("save_json_data: fetch failed: " + got.error);
    return save_answer(200, false, "recognition service unreachable: " + got.error, 0);
  }
  if (got.status != 200)
    return save_answer(200, false, "recognition service answered HTTP " + std::to_string(got.status), 0);
  if (!nlohmann::json::accept(got.body)) return save_answer(200, false, "recognition result is not JSON", 0);

  try {
    fs::create_directories(fs::u8path(config.results_dir));
    write_file_atomically(*result_path(config.results_dir, filename), got.body);
  } catch (const std::exception& e) {
    log_line(std::string("save_json_data: ") + e.what());
    return save_answer(500, false, "the result could not be stored", 0);
  }
  return save_answer(200, true, "", static_cast<long long>(got.body.size()));
}

}  // namespace plimora::backend
