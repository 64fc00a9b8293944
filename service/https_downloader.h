// The engine's Downloader on the HTTPS client: result files, pictures, the replacement file.
// One client for all its downloads, so pictures from one host come over one kept connection.
#pragma once

#include <string>

#include "core/downloader.h"
#include "service/http_client.h"

namespace plimora {

class HttpsDownloader : public Downloader {
 public:
  // Verifies against the given client's CA file; the program's CA file by default.
  HttpsDownloader() : client_(http::default_client()) {}
  explicit HttpsDownloader(http::HttpClient client) : client_(std::move(client)) {}

  DownloadResult get(const std::string& url, double timeout_seconds) override;
  DownloadResult get_to_file(const std::string& url, const std::string& path, double timeout_seconds,
                             std::size_t chunk_bytes) override;
  DownloadResult get_picture(const std::string& url, const std::string& path, double timeout_seconds,
                             std::size_t chunk_bytes, long long max_bytes) override;

 private:
  http::HttpClient client_;
};

}  // namespace plimora
