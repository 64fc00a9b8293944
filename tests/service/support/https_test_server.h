// A cpp-httplib HTTPS server on a free 127.0.0.1 port, running on its own thread.
#pragma once

#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace plimora::test_support {

class HttpsTestServer {
 public:
  HttpsTestServer(const std::string& cert, const std::string& key) : server_(cert.c_str(), key.c_str()) {
    if (!server_.is_valid()) throw std::runtime_error("test server: bad certificate or key");
  }
  ~HttpsTestServer() { stop(); }

  httplib::SSLServer& routes() { return server_; }

  // Binds (the socket accepts connections from here on) and serves on a thread.
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost, so wait until it does.
    while (!server_.is_running()) std::this_thread::yield();
  }
  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace plimora::test_support
