// Test helper: the loopback mail server of scripts/smtp-mailbox (STARTTLS and login required, or
// a fault mode) with its own certificate, and a reader of what it delivered.
#pragma once

#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tests/backend/backend_process.h"

namespace plimora::mail_test {

inline constexpr const char* kSmtpUser = "plimora-mailer";
inline constexpr const char* kSmtpPassword = "mailbox-pass-6d1f";

class MailboxServer {
 public:
  // mode: "normal", "plain" (no STARTTLS), "refuse" (554 for every message), "stall".
  explicit MailboxServer(const std::string& mode = "normal");
  ~MailboxServer();
  int port() const { return process_->port(); }
  const std::string& dir() const { return dir_; }
  std::string ca_file() const { return dir_ + "/pki/ca.crt"; }
  std::string mailbox() const { return dir_ + "/mailbox"; }
  std::string log() const;
  size_t count() const;
  // The n-th delivered message (1-based), decoded by read_mail.py.
  nlohmann::json message(size_t n) const;

 private:
  std::string dir_;
  std::unique_ptr<backend_test::ListeningProcess> process_;
};

// A PNG of the given size with noise in it (so that it does not compress away).
std::string write_png(const std::string& path, int width, int height, bool noisy = false);

}  // namespace plimora::mail_test
