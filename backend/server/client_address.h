// Who a request comes from when the back end stands behind TCP balancers or proxies: the
// addresses of those proxies are configured, and only a connection from one of them may name
// another client address (a PROXY protocol header, or X-Forwarded-For).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plimora::backend {

// An address in the text form every part of the back end compares: IPv4 dotted, IPv6 as
// inet_ntop writes it, IPv4-mapped IPv6 as IPv4. Nothing when `text` is not an address.
std::optional<std::string> normal_address(const std::string& text);

class TrustedProxies {
 public:
  TrustedProxies() = default;
  // Each entry is an address or a network ("10.0.0.0/8", "fd00::/8"). Throws ConfigError.
  explicit TrustedProxies(const std::vector<std::string>& entries);
  bool empty() const { return nets_.empty(); }
  bool contains(const std::string& address) const;

 private:
  struct Net {
    std::array<uint8_t, 16> bytes{};
    int bits = 0;
    bool v4 = false;
  };
  std::vector<Net> nets_;
};

// The client of a request that came over a connection from `peer`: `peer` itself unless it is a
// trusted proxy, else the nearest address in the X-Forwarded-For values (in header order) that is
// not one; a value that is not an address ends the walk at the proxy that sent it.
std::string forwarded_client(const TrustedProxies& proxies, const std::string& peer,
                             const std::vector<std::string>& forwarded_for);

// A PROXY protocol header (version 1 text or version 2 binary), as read from the start of a
// connection. `local`: the proxy's own connection (health check, "UNKNOWN"): keep the peer.
struct ProxyHeader {
  bool local = false;
  std::string address;
  int port = 0;
};

inline constexpr size_t kProxyV1MaxLength = 107;
inline constexpr size_t kProxyV2FixedLength = 16;
inline constexpr size_t kProxyV2MaxLength = kProxyV2FixedLength + 1024;

// Version 1: the whole line including CR LF.
std::optional<ProxyHeader> parse_proxy_v1(const std::string& line);
// Version 2: how many bytes the header has in all, from its first 16 (nothing when those are not
// a version 2 header or announce more than kProxyV2MaxLength).
std::optional<size_t> proxy_v2_length(const std::string& first16);
// Version 2: the whole header.
std::optional<ProxyHeader> parse_proxy_v2(const std::string& header);

}  // namespace plimora::backend
