// A small HTTPS server on 127.0.0.1 that answers every picture link of the generated exam,
// "/img/{stem}-{page}.jpg?height=H&width=W&...", with a JPEG of W x H pixels.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class SSLServer;
}

namespace plimora::bench {

class PictureServer {
 public:
  // Listens on a free port of 127.0.0.1; throws when the certificate or the port fails.
  PictureServer(const std::string& certificate_file, const std::string& key_file);
  ~PictureServer();
  PictureServer(const PictureServer&) = delete;
  PictureServer& operator=(const PictureServer&) = delete;

  int port() const { return port_; }
  std::string picture_base() const;  // "https://127.0.0.1:PORT/img/"
  long pictures_served() const { return served_; }
  long requests_refused() const { return refused_; }

  // The JPEG for a region size (made once per size).
  std::string jpeg(int width, int height);

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<long> served_{0}, refused_{0};
  std::mutex mutex_;
  std::map<std::pair<int, int>, std::string> cache_;
};

}  // namespace plimora::bench
