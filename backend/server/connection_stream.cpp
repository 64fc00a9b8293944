#include "backend/server/connection_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "backend/server/client_address.h"

namespace plimora::backend {

namespace {

int ms_until(ConnectionStream::Clock::time_point t) {
  auto now = ConnectionStream::Clock::now();
  if (t <= now) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

}  // namespace

bool wait_socket(int fd, short events, ConnectionStream::Clock::time_point deadline) {
  for (;;) {
    int left = ms_until(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

ConnectionStream::ConnectionStream(int fd, SSL* ssl, std::string client, int client_port, int read_timeout_ms,
                                   int write_timeout_ms)
    : fd_(fd), ssl_(ssl), client_(std::move(client)), client_port_(client_port), read_timeout_ms_(read_timeout_ms),
      write_timeout_ms_(write_timeout_ms) {}

void ConnectionStream::set_deadline(Clock::time_point deadline, const char* part, Clock::duration per_byte) {
  deadline_ = deadline;
  part_ = part;
  per_byte_ = deadline == Clock::time_point::max() ? Clock::duration::zero() : per_byte;
}

ssize_t ConnectionStream::earned(ssize_t bytes) {
  if (bytes > 0 && per_byte_ > Clock::duration::zero()) deadline_ += per_byte_ * bytes;
  return bytes;
}

bool ConnectionStream::wait(short events, int timeout_ms, bool deadline_bound) const {
  auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool by_deadline = deadline_bound && deadline_ < until;
  if (by_deadline) until = deadline_;
  if (wait_socket(fd_, events, until)) return true;
  if (by_deadline) expired_ = part_;
  return false;
}

bool ConnectionStream::wait_for_more(int timeout_ms) {
  if (ssl_ && SSL_pending(ssl_) > 0) return true;
  return wait(POLLIN, timeout_ms, false);
}

bool ConnectionStream::is_readable() const {
  if (ssl_ && SSL_pending(ssl_) > 0) return true;
  return wait(POLLIN, read_timeout_ms_, true);
}

bool ConnectionStream::is_writable() const { return wait(POLLOUT, write_timeout_ms_, false); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (expired_) return -1;
  const int n = static_cast<int>(std::min<size_t>(size, 1 << 20));
  for (;;) {
    if (Clock::now() >= deadline_) {
      expired_ = part_;
      return -1;
    }
    short want = POLLIN;
    if (ssl_) {
      int r = SSL_read(ssl_, ptr, n);
      if (r > 0) return earned(r);
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_ZERO_RETURN) return 0;
      if (e == SSL_ERROR_WANT_WRITE) {
        want = POLLOUT;
      } else if (e != SSL_ERROR_WANT_READ) {
        return -1;
      }
    } else {
      ssize_t r = ::recv(fd_, ptr, static_cast<size_t>(n), 0);
      if (r >= 0) return earned(r);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
    if (!wait(want, read_timeout_ms_, true)) return -1;
  }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  const int n = static_cast<int>(std::min<size_t>(size, 1 << 20));
  for (;;) {
    short want = POLLOUT;
    if (ssl_) {
      int r = SSL_write(ssl_, ptr, n);
      if (r > 0) return r;
      int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ) {
        want = POLLIN;
      } else if (e != SSL_ERROR_WANT_WRITE) {
        return -1;
      }
    } else {
      ssize_t r = ::send(fd_, ptr, static_cast<size_t>(n), MSG_NOSIGNAL);
      if (r >= 0) return r;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
    if (!wait(want, write_timeout_ms_, false)) return -1;
  }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = client_;
  port = client_port_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ip.clear();
  port = -1;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
  char buf[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, buf, sizeof buf);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf);
    port = ntohs(v6->sin6_port);
  }
  ip = normal_address(buf).value_or(buf);
}

}  // namespace plimora::backend
