#include "tests/support/local_dns.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace plimora::testing {

std::string dnsmasq_program() {
  for (const char* candidate : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

LocalDns::LocalDns(const std::vector<std::string>& mx_domains, const std::vector<std::string>& address_only) {
  const std::string program = dnsmasq_program();
  if (program.empty()) throw std::runtime_error("dnsmasq is not installed (package dnsmasq-base)");
  port_ = free_loopback_port();
  std::vector<std::string> argv = {program,
                                   "--keep-in-foreground",
                                   "--conf-file=/dev/null",
                                   "--listen-address=127.0.0.1",
                                   "--bind-interfaces",
                                   "--port=" + std::to_string(port_),
                                   "--no-resolv",
                                   "--no-hosts",
                                   "--no-poll",
                                   "--pid-file=",
                                   "--local=/test/"};
  if (::geteuid() == 0) argv.push_back("--user=root");  // no switch to an unprivileged user
  for (const std::string& d : mx_domains) argv.push_back("--mx-host=" + d + ",mail." + d + ",10");
  for (const std::string& d : address_only) argv.push_back("--host-record=" + d + ",127.0.0.1");
  const std::string log = (std::filesystem::temp_directory_path() / ("plimora-dns-" + std::to_string(port_) + ".log")).string();
  process_ = std::make_unique<ChildProcess>(argv, log);
  if (!wait_for_port(port_, 10)) {
    process_.reset();
    throw std::runtime_error("dnsmasq did not start; see " + log);
  }
}

LocalDns::~LocalDns() { process_.reset(); }

}  // namespace plimora::testing
