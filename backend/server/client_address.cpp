#include "backend/server/client_address.h"

#include <arpa/inet.h>

#include <cstring>

#include "backend/server/config.h"

namespace plimora::backend {

namespace {

const char kV2Signature[12] = {'\r', '\n', '\r', '\n', '\0', '\r', '\n', 'Q', 'U', 'I', 'T', '\n'};

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string text_of_v4(const uint8_t* b) {
  char buf[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, b, buf, sizeof buf);
  return buf;
}

std::string text_of_v6(const uint8_t* b) {
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b, mapped, 12) == 0) return text_of_v4(b + 12);
  char buf[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, b, buf, sizeof buf);
  return buf;
}

std::optional<int> port_of(const std::string& s) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  int v = std::stoi(s);
  if (v > 65535) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> normal_address(const std::string& text) {
  uint8_t b[16];
  if (inet_pton(AF_INET, text.c_str(), b) == 1) return text_of_v4(b);
  if (inet_pton(AF_INET6, text.c_str(), b) == 1) return text_of_v6(b);
  return std::nullopt;
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    Net n;
    std::string addr = entry;
    size_t slash = entry.find('/');
    int most = 0;
    if (inet_pton(AF_INET, entry.substr(0, slash).c_str(), n.bytes.data()) == 1) {
      n.v4 = true;
      most = 32;
    } else if (inet_pton(AF_INET6, entry.substr(0, slash).c_str(), n.bytes.data()) == 1) {
      most = 128;
    } else {
      throw ConfigError("trusted proxy \"" + entry + "\" is not an address or network");
    }
    n.bits = most;
    if (slash != std::string::npos) {
      auto bits = port_of(entry.substr(slash + 1));
      if (!bits || *bits > most) throw ConfigError("trusted proxy \"" + entry + "\" has a bad prefix length");
      n.bits = *bits;
    }
    nets_.push_back(n);
  }
}

bool TrustedProxies::contains(const std::string& address) const {
  uint8_t b[16];
  bool v4 = inet_pton(AF_INET, address.c_str(), b) == 1;
  if (!v4 && inet_pton(AF_INET6, address.c_str(), b) != 1) return false;
  for (const auto& n : nets_) {
    if (n.v4 != v4) continue;
    int full = n.bits / 8, rest = n.bits % 8;
    if (std::memcmp(b, n.bytes.data(), static_cast<size_t>(full)) != 0) continue;
    if (rest && ((b[full] ^ n.bytes[static_cast<size_t>(full)]) & (0xff << (8 - rest)) & 0xff)) continue;
    return true;
  }
  return false;
}

std::string forwarded_client(const TrustedProxies& proxies, const std::string& peer,
                             const std::vector<std::string>& forwarded_for) {
  if (!proxies.contains(peer)) return peer;
  std::vector<std::string> hops;
  for (const auto& value : forwarded_for) {
    size_t at = 0;
    for (;;) {
      size_t comma = value.find(',', at);
      hops.push_back(trim(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  std::string client = peer;
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    auto hop = normal_address(*it);
    if (!hop) break;
    client = *hop;
    if (!proxies.contains(client)) break;
  }
  return client;
}

std::optional<ProxyHeader> parse_proxy_v1(const std::string& line) {
  if (line.size() > kProxyV1MaxLength || line.size() < 8 || line.compare(0, 6, "PROXY ") != 0 ||
      line.compare(line.size() - 2, 2, "\r\n") != 0)
    return std::nullopt;
  std::vector<std::string> words;
  const std::string body = line.substr(6, line.size() - 8);
  size_t at = 0;
  for (;;) {
    size_t space = body.find(' ', at);
    words.push_back(body.substr(at, space == std::string::npos ? std::string::npos : space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  if (words[0] == "UNKNOWN") return ProxyHeader{true, "", 0};
  if (words.size() != 5 || (words[0] != "TCP4" && words[0] != "TCP6")) return std::nullopt;
  uint8_t b[16];
  int family = words[0] == "TCP4" ? AF_INET : AF_INET6;
  if (inet_pton(family, words[1].c_str(), b) != 1 || inet_pton(family, words[2].c_str(), b) != 1) return std::nullopt;
  auto src_port = port_of(words[3]);
  if (!src_port || !port_of(words[4])) return std::nullopt;
  return ProxyHeader{false, *normal_address(words[1]), *src_port};
}

std::optional<size_t> proxy_v2_length(const std::string& first16) {
  if (first16.size() < kProxyV2FixedLength || std::memcmp(first16.data(), kV2Signature, sizeof kV2Signature) != 0)
    return std::nullopt;
  if ((static_cast<uint8_t>(first16[12]) >> 4) != 2) return std::nullopt;
  size_t total = kProxyV2FixedLength + (static_cast<size_t>(static_cast<uint8_t>(first16[14])) << 8) +
                 static_cast<uint8_t>(first16[15]);
  if (total > kProxyV2MaxLength) return std::nullopt;
  return total;
}

std::optional<ProxyHeader> parse_proxy_v2(const std::string& header) {
  auto total = proxy_v2_length(header);
  if (!total || header.size() != *total) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(header.data()) + kProxyV2FixedLength;
  const size_t length = *total - kProxyV2FixedLength;
  const int command = header[12] & 0x0f, family = static_cast<uint8_t>(header[13]) >> 4,
            transport = header[13] & 0x0f;
  if (command == 0) return ProxyHeader{true, "", 0};
  if (command != 1) return std::nullopt;
  // Only TCP over IPv4 or IPv6 names a client; other transports are the proxy's own.
  if (transport != 1 || (family != 1 && family != 2)) return ProxyHeader{true, "", 0};
  const size_t addr = family == 1 ? 4 : 16;
  if (length < 2 * addr + 4) return std::nullopt;
  const int port = (p[2 * addr] << 8) | p[2 * addr + 1];
  return ProxyHeader{false, family == 1 ? text_of_v4(p) : text_of_v6(p), port};
}

}  // namespace plimora::backend
