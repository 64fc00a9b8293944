#include "service/https_downloader.h"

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

http::RequestOptions with_timeout(double seconds) {
  http::RequestOptions o;
  o.timeout_seconds = seconds;
  o.follow_redirects = true;
  return o;
}

}  // namespace

DownloadResult HttpsDownloader::get(const std::string& url, double timeout_seconds) {
  try {
    return result_of(client_.get(url, with_timeout(timeout_seconds)), true);
  } catch (const std::exception& e) {
    return DownloadResult{false, 0, "", e.what()};
  }
}

DownloadResult HttpsDownloader::get_to_file(const std::string& url, const std::string& path, double timeout_seconds,
                                            std::size_t chunk_bytes) {
  try {
    return result_of(client_.get_to_file(url, path, with_timeout(timeout_seconds), chunk_bytes), false);
  } catch (const std::exception& e) {
    return DownloadResult{false, 0, "", e.what()};
  }
}

}  // namespace plimora
