// The back end's own accept loop in front of the HTTP library's request handling: it sees each
// connection's address before a byte is read, so it can
//   - refuse a connection past `max_per_address` open ones from the same client address,
//   - cut a connection whose request head (TLS handshake included) is not complete within
//     `header_seconds` of its start, or whose body is not complete within `body_seconds` of the
//     head, however slowly it keeps sending,
//   - take the client address from a PROXY protocol header or X-Forwarded-For, but only on
//     connections from a trusted proxy.
// Each connection has a worker of a pool that grows to `max_connections`; more wait in its queue.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "backend/server/client_address.h"
#include "backend/server/worker_pool.h"

namespace plimora::backend {

// The library's request handling for a stream the caller owns. The library never listens here,
// so it takes itself for a server that is stopping and writes no body that a content provider
// gives: every route sets its whole body (set_content).
class RequestRouter : public httplib::Server {
 public:
  using httplib::Server::process_request;
};

struct ListenerSettings {
  std::string address = "127.0.0.1";
  int port = 0;
  int threads = 32;
  int max_connections = 1024;
  int max_per_address = 64;
  int header_seconds = 15;
  int body_seconds = 120;
  int body_min_bytes_per_second = 16384;  // each byte read lengthens the body's time by its share
  int read_timeout_seconds = 10;
  int write_timeout_seconds = 30;
  int keep_alive_seconds = 2;
  int keep_alive_requests = 1000;
  TrustedProxies proxies;
  bool proxy_protocol = false;  // trusted proxies begin each connection with a PROXY header
};

// A server context for the PEM certificate chain and key; nothing when they do not load.
std::shared_ptr<SSL_CTX> server_tls_context(const std::string& certificate, const std::string& private_key);

class HttpListener {
 public:
  // `tls` is null for plain HTTP.
  HttpListener(ListenerSettings settings, RequestRouter& router, std::shared_ptr<SSL_CTX> tls);
  ~HttpListener();

  // Binds the address; returns the port. Throws ConfigError.
  int bind();
  // Accepts until stop().
  void run();
  // Safe from another thread and before run(); open connections end after the request they serve.
  void stop();

 private:
  void serve(int fd, const std::string& peer, int peer_port, std::chrono::steady_clock::time_point started);
  // Counts one more connection from `address`; false (and a log line now and then) past the cap.
  bool take(const std::string& address);
  void give(const std::string& address);

  const ListenerSettings settings_;
  RequestRouter& router_;
  std::shared_ptr<SSL_CTX> tls_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::unique_ptr<WorkerPool> workers_;
  std::mutex mutex_;
  std::map<std::string, int> open_;
  std::map<std::string, std::chrono::steady_clock::time_point> refusal_logged_;
  std::set<int> connections_;
};

}  // namespace plimora::backend
