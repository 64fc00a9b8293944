// Test helper: a private dnsmasq on 127.0.0.1 answering MX look-ups for test mail domains, so the
// sign-up's address check runs against a real DNS server without outside network.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace plimora::testing {

class LocalDns {
 public:
  // Every domain in `mx_domains` has an MX record; every domain in `address_only` has an A record
  // and no MX; anything else under .test does not exist. Throws std::runtime_error when dnsmasq
  // is missing or does not start.
  LocalDns(const std::vector<std::string>& mx_domains, const std::vector<std::string>& address_only = {});
  ~LocalDns();

  int port() const { return port_; }
  // "127.0.0.1:{port}", the form of the client setting DNS_SERVER.
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// Where dnsmasq is, or empty when it is not installed.
std::string dnsmasq_program();

}  // namespace plimora::testing
