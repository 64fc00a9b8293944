// The one way the engine and its helpers reach a web address: a small interface, so that
// tests run with local files and the real HTTPS client plugs in behind it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plimora {

struct DownloadResult {
  bool ok = false;
  long status = 0;        // HTTP status when a response arrived, else 0
  std::string body;       // for get(); empty for get_to_file()
  std::string error;      // what failed, for the log
};

class Downloader {
 public:
  virtual ~Downloader() = default;
  // GET into memory; a status of 400 or above is a failure.
  virtual DownloadResult get(const std::string& url, double timeout_seconds) = 0;
  // GET streamed into a file in chunks of `chunk_bytes`; the file is removed on failure.
  virtual DownloadResult get_to_file(const std::string& url, const std::string& path,
                                     double timeout_seconds, std::size_t chunk_bytes) = 0;
  // A picture: at most `max_bytes` (a larger body fails and leaves no file), no redirects.
  virtual DownloadResult get_picture(const std::string& url, const std::string& path, double timeout_seconds,
                                     std::size_t chunk_bytes, long long max_bytes);
};

// Downloaders without a limit of their own check the size once the file is written.
inline DownloadResult Downloader::get_picture(const std::string& url, const std::string& path, double timeout_seconds,
                                              std::size_t chunk_bytes, long long max_bytes) {
  DownloadResult r = get_to_file(url, path, timeout_seconds, chunk_bytes);
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
  if (r.ok && max_bytes > 0 && !ec && size > static_cast<std::uintmax_t>(max_bytes)) {
    std::filesystem::remove(std::filesystem::u8path(path), ec);
    r.ok = false;
    r.error = "body larger than " + std::to_string(max_bytes) + " bytes";
  }
  return r;
}

}  // namespace plimora
