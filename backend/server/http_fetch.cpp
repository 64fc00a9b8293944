#include "backend/server/http_fetch.h"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>

namespace plimora::backend {

bool header_value_safe(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

namespace {

struct Sink {
  std::string* body;
  size_t limit;
  bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->too_large = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}


// One transfer on a prepared handle: headers, limits, TLS checks; `prepare` adds the method.
FetchResult perform(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& ca_file, long timeout_seconds, size_t max_bytes,
                    const std::function<void(CURL*)>& prepare) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  FetchResult result;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = "curl could not start";
    return result;
  }
  for (const auto& [name, value] : headers) {
    bool token = !name.empty() && name.find_first_of(" :") == std::string::npos;
    if (!token || !header_value_safe(name) || !header_value_safe(value)) {
      result.error = "control character in a request header";
      return result;
    }
  }
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> list_guard(list, curl_slist_free_all);
  Sink sink{&result.body, max_bytes};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  if (prepare) prepare(h);
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    result.error = sink.too_large ? "answer too large" : (error[0] ? error : curl_easy_strerror(rc));
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.ok = true;
  return result;
}

}  // namespace

FetchResult http_get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& ca_file, long timeout_seconds, size_t max_bytes) {
  return perform(url, headers, ca_file, timeout_seconds, max_bytes, nullptr);
}

FetchResult http_post_file(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& file_path, const std::string& file_name, const std::string& options_json,
                           const std::string& ca_file, long timeout_seconds, size_t max_bytes) {
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(nullptr, curl_mime_free);
  bool readable = true;
  FetchResult r = perform(url, headers, ca_file, timeout_seconds, max_bytes, [&](CURL* h) {
    mime.reset(curl_mime_init(h));
    curl_mimepart* file = curl_mime_addpart(mime.get());
    curl_mime_name(file, "file");
    readable = curl_mime_filedata(file, file_path.c_str()) == CURLE_OK;
    curl_mime_filename(file, file_name.empty() ? "upload.pdf" : file_name.c_str());
    curl_mime_type(file, "application/pdf");
    curl_mimepart* options = curl_mime_addpart(mime.get());
    curl_mime_name(options, "options_json");
    curl_mime_data(options, options_json.data(), options_json.size());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  });
  if (!readable && !r.ok) r.error = "cannot read " + file_path;
  return r;
}

}  // namespace plimora::backend
