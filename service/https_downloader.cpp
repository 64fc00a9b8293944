#include "service/https_downloader.h"

#include "service/gateway_client.h"
#include "service/service_settings.h"

namespace plimora {

namespace {

DownloadResult result_of(http::Response r, bool keep_body) {
  DownloadResult d;
  d.status = r.status;
  d.ok = r.ok();
  if (!d.ok) d.error = r.failure();
  if (keep_body) d.body = std::move(r.body);
  return d;
}

// The back end serves a member's results only to their session; other hosts never see it.
bool is_back_end(const std::string& url) {
  const std::string host = service_settings()->web_host;
  const std::string prefix = "https://" + host + "/";
  return !host.empty() && url.compare(0, prefix.size(), prefix) == 0;
}

http::RequestOptions with_timeout(const std::string& url, double seconds) {
  http::RequestOptions o;
  o.timeout_seconds = seconds;
  o.follow_redirects = true;
  if (is_back_end(url)) {
    const std::string session = session_header();
    if (!session.empty()) o.headers.push_back(session);
  }
  return o;
}

}  // namespace

DownloadResult HttpsDownloader::get(const std::string& url, double timeout_seconds) {
  try {
    return result_of(client_.get(url, with_timeout(url, timeout_seconds)), true);
  } catch (const std::exception& e) {
    return DownloadResult{false, 0, "", e.what()};
  }
}

DownloadResult HttpsDownloader::get_to_file(const std::string& url, const std::string& path, double timeout_seconds,
                                            std::size_t chunk_bytes) {
  try {
    return result_of(client_.get_to_file(url, path, with_timeout(url, timeout_seconds), chunk_bytes), false);
  } catch (const std::exception& e) {
    return DownloadResult{false, 0, "", e.what()};
  }
}

DownloadResult HttpsDownloader::get_picture(const std::string& url, const std::string& path, double timeout_seconds,
                                            std::size_t chunk_bytes, long long max_bytes) {
  try {
    http::RequestOptions o = with_timeout(url, timeout_seconds);
    o.follow_redirects = false;  // a redirect would lead past the host check
    o.max_bytes = max_bytes;
    return result_of(client_.get_to_file(url, path, o, chunk_bytes), false);
  } catch (const std::exception& e) {
    return DownloadResult{false, 0, "", e.what()};
  }
}

}  // namespace plimora
