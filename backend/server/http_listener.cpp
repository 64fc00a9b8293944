#include "backend/server/http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "backend/server/closing_reply.h"
#include "backend/server/config.h"
#include "backend/server/connection_stream.h"
#include "backend/server/server_log.h"

namespace plimora::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly `n` bytes before the deadline.
bool read_exact(int fd, char* out, size_t n, Clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0) {
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_socket(fd, POLLIN, deadline)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The PROXY header at the start of a connection, read to its last byte and no further.
std::optional<ProxyHeader> read_proxy_header(int fd, Clock::time_point deadline) {
  std::string head(6, '\0');
  if (!read_exact(fd, head.data(), head.size(), deadline)) return std::nullopt;
  if (head == "PROXY ") {
    while (head.size() < kProxyV1MaxLength && head.compare(head.size() - 2, 2, "\r\n") != 0) {
      char c;
      if (!read_exact(fd, &c, 1, deadline)) return std::nullopt;
      head += c;
    }
    return parse_proxy_v1(head);
  }
  head.resize(kProxyV2FixedLength);
  if (!read_exact(fd, head.data() + 6, kProxyV2FixedLength - 6, deadline)) return std::nullopt;
  auto total = proxy_v2_length(head);
  if (!total) return std::nullopt;
  head.resize(*total);
  if (!read_exact(fd, head.data() + kProxyV2FixedLength, *total - kProxyV2FixedLength, deadline)) return std::nullopt;
  return parse_proxy_v2(head);
}

bool tls_accept(SSL* ssl, int fd, Clock::time_point deadline) {
  for (;;) {
    int r = SSL_accept(ssl);
    if (r == 1) return true;
    int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ) {
      if (!wait_socket(fd, POLLIN, deadline)) return false;
    } else if (e == SSL_ERROR_WANT_WRITE) {
      if (!wait_socket(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
}

std::pair<std::string, int> address_of(const sockaddr_storage& a) {
  char buf[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, buf, sizeof buf);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf);
    port = ntohs(v6->sin6_port);
  }
  return {normal_address(buf).value_or(buf), port};
}

std::vector<std::string> header_values(const httplib::Request& req, const char* name) {
  std::vector<std::string> out;
  for (size_t i = 0, n = req.get_header_value_count(name); i < n; ++i) out.push_back(req.get_header_value(name, i));
  return out;
}

}  // namespace

std::shared_ptr<SSL_CTX> server_tls_context(const std::string& certificate, const std::string& private_key) {
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx.get(), private_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx.get()) != 1)
    return nullptr;
  return ctx;
}

HttpListener::HttpListener(ListenerSettings settings, RequestRouter& router, std::shared_ptr<SSL_CTX> tls)
    : settings_(std::move(settings)), router_(router), tls_(std::move(tls)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw ConfigError("cannot make the listener's wake-up pipe");
}

HttpListener::~HttpListener() {
  stop();
  if (workers_) workers_->shutdown();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

int HttpListener::bind() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string where = settings_.address + ":" + std::to_string(settings_.port);
  if (::getaddrinfo(settings_.address.c_str(), std::to_string(settings_.port).c_str(), &hints, &found) != 0)
    throw ConfigError("cannot listen on " + where);
  for (addrinfo* a = found; a && listen_fd_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int yes = 1, no = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    // Many clients connecting at once would otherwise wait for SYN retransmission (1 s).
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      listen_fd_ = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listen_fd_ < 0) throw ConfigError("cannot listen on " + where);
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  return address_of(a).second;
}

void HttpListener::run() {
  if (listen_fd_ < 0) return;
  workers_ = std::make_unique<WorkerPool>(static_cast<size_t>(settings_.threads), static_cast<size_t>(settings_.max_connections));
  while (!stopping_) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, 1000) <= 0 || stopping_) continue;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: let open connections end before trying again.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const auto started = Clock::now();
    auto [peer, port] = address_of(a);
    const bool counted = !settings_.proxies.contains(peer);
    if (counted && !take(peer)) {
      ::close(fd);
      continue;
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.insert(fd);
    }
    workers_->enqueue([this, fd, peer = peer, port = port, started, counted] {
      serve(fd, peer, port, started);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.erase(fd);
      }
      ::close(fd);
      if (counted) give(peer);
    });
  }
  workers_->shutdown();
}

void HttpListener::stop() {
  stopping_ = true;
  char c = 0;
  [[maybe_unused]] ssize_t w = ::write(wake_[1], &c, 1);
  std::lock_guard<std::mutex> lock(mutex_);
  for (int fd : connections_) ::shutdown(fd, SHUT_RD);
}

bool HttpListener::take(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& open = open_[address];
  if (open < settings_.max_per_address) {
    ++open;
    return true;
  }
  auto now = Clock::now();
  auto& logged = refusal_logged_[address];
  if (now - logged > std::chrono::seconds(10)) {
    logged = now;
    log_line("refused connections from " + address + ": " + std::to_string(open) + " are open from that address");
  }
  if (refusal_logged_.size() > 4096) {
    for (auto it = refusal_logged_.begin(); it != refusal_logged_.end();)
      it = now - it->second > std::chrono::seconds(10) ? refusal_logged_.erase(it) : std::next(it);
  }
  return false;
}

void HttpListener::give(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(address);
  if (it != open_.end() && --it->second <= 0) open_.erase(it);
}

void HttpListener::serve(int fd, const std::string& peer, int peer_port, Clock::time_point started) {
  if (stopping_) return;
  const auto header_time = std::chrono::seconds(settings_.header_seconds);
  const auto deadline = started + header_time;
  std::string client = peer;
  int client_port = peer_port;
  bool client_counted = false;
  if (settings_.proxy_protocol && settings_.proxies.contains(peer)) {
    auto header = read_proxy_header(fd, deadline);
    if (!header) {
      log_line("closed a connection from " + peer + ": no valid PROXY header");
      return;
    }
    if (!header->local) {
      client = header->address;
      client_port = header->port;
      if (!settings_.proxies.contains(client)) {
        if (!take(client)) return;
        client_counted = true;
      }
    }
  }
  struct Release {
    HttpListener& self;
    const std::string& address;
    bool counted;
    ~Release() {
      if (counted) self.give(address);
    }
  } release{*this, client, client_counted};

  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
  if (tls_) {
    ssl.reset(SSL_new(tls_.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) return;
    if (!tls_accept(ssl.get(), fd, deadline)) {
      if (Clock::now() >= deadline)
        log_line("cut off a connection from " + client + ": the TLS handshake took longer than " +
                 std::to_string(settings_.header_seconds) + " s");
      return;
    }
  }
  ConnectionStream stream(fd, ssl.get(), client, client_port, settings_.read_timeout_seconds * 1000,
                          settings_.write_timeout_seconds * 1000);
  stream.set_deadline(deadline, "request head");
  const bool forwarded = !settings_.proxy_protocol && settings_.proxies.contains(peer);
  for (int left = settings_.keep_alive_requests; left > 0 && !stopping_; --left) {
    if (left != settings_.keep_alive_requests) {
      if (!stream.wait_for_more(settings_.keep_alive_seconds * 1000)) break;
      stream.set_deadline(Clock::now() + header_time, "request head");
    }
    bool closed = false;
    take_connection_end();
    bool ok = router_.process_request(stream, left == 1, closed, [&](httplib::Request& req) {
      stream.set_deadline(Clock::now() + std::chrono::seconds(settings_.body_seconds), "request body");
      if (forwarded) {
        req.remote_addr = forwarded_client(settings_.proxies, peer, header_values(req, "X-Forwarded-For"));
        req.headers.erase("REMOTE_ADDR");
        req.set_header("REMOTE_ADDR", req.remote_addr);
      }
    });
    if (const char* part = stream.expired()) {
      const int limit = std::string(part) == "request head" ? settings_.header_seconds : settings_.body_seconds;
      log_line("cut off a connection from " + client + ": the " + part + " took longer than " + std::to_string(limit) + " s");
      break;
    }
    // A handler that refused a body it did not read ends the connection (closing_reply.h).
    if (!ok || closed || take_connection_end()) break;
  }
  if (ssl) SSL_shutdown(ssl.get());
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace plimora::backend
