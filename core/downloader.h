// The one way the engine and its helpers reach a web address: a small interface, so that
// tests run with local files and the real HTTPS client plugs in behind it.
#pragma once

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
  // Whether several threads may call it at once.
  virtual bool concurrent() const { return false; }
};

}  // namespace plimora
