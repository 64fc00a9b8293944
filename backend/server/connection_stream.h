// One accepted connection as the HTTP library reads and writes it: a non-blocking socket, with
// TLS when `ssl` is given, where every read waits at most the read timeout and never past the
// deadline set for the part of the request being read.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>

namespace plimora::backend {

class ConnectionStream : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionStream(int fd, SSL* ssl, std::string client, int client_port, int read_timeout_ms, int write_timeout_ms);

  // Reads from now on fail once `deadline` has passed; `part` names what is being read. Each byte
  // read moves the deadline on by `per_byte`, so a sender keeping a minimum rate is never cut.
  void set_deadline(Clock::time_point deadline, const char* part, Clock::duration per_byte = Clock::duration::zero());
  // The part whose deadline a read ran into, or nullptr.
  const char* expired() const { return expired_; }
  // Waits up to `timeout_ms` for the next request to begin.
  bool wait_for_more(int timeout_ms);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Moves the deadline on for `bytes` just read; returns them.
  ssize_t earned(ssize_t bytes);
  // Waits for `events` until the timeout, bounded by the deadline when `deadline_bound`.
  bool wait(short events, int timeout_ms, bool deadline_bound) const;

  const int fd_;
  SSL* const ssl_;
  const std::string client_;
  const int client_port_;
  const int read_timeout_ms_, write_timeout_ms_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::duration per_byte_ = Clock::duration::zero();
  const char* part_ = "";
  mutable const char* expired_ = nullptr;
};

// Waits for `events` on `fd` until `deadline`; false when it passed first.
bool wait_socket(int fd, short events, ConnectionStream::Clock::time_point deadline);

}  // namespace plimora::backend
