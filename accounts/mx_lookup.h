// Whether a mail domain can receive mail: an MX look-up in the DNS (c-ares), against the
// system's resolver or a given server "host:port".
#pragma once

#include <string>

namespace plimora {

struct MxAnswer {
  bool has_mx = false;  // at least one MX record
  std::string error;    // why there is none: no such domain, no record, no answer
};

// Blocks for at most about `timeout_ms`; call it off the window thread.
MxAnswer lookup_mx(const std::string& domain, const std::string& dns_server, int timeout_ms = 3000);

// The domain of an address: the text after the last "@".
std::string mail_domain(const std::string& address);

}  // namespace plimora
