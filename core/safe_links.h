// Addresses that arrive from outside (notices, alerts, the version row, settings) are opened in
// the browser only when they are plain https addresses with a host.
#pragma once

#include <string>
#include <string_view>

namespace plimora {

// "https://host..." (scheme case-insensitive), a host before the first "/", "?" or "#", no
// white space or control characters anywhere. file:, javascript:, http: and the rest are refused.
bool is_https_link(std::string_view url);

// The host of an https address as written (lower case, without port or user part); empty when
// the address is not an https link.
std::string https_host(std::string_view url);

}  // namespace plimora
