// Which address a request is counted against: trusted proxy lists, X-Forwarded-For and PROXY
// protocol headers.
#include <gtest/gtest.h>

#include "backend/server/client_address.h"
#include "backend/server/config.h"

namespace plimora::backend {
namespace {

// An empty second value means that no address came back: value_or turns the missing result into
// empty text, so one table holds both readable and refused input. A port, a missing octet or a
// leading space makes the text no address.
TEST(ClientAddress, AddressesAreComparedInOneForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"10.1.2.3", "10.1.2.3"},         {"::ffff:10.1.2.3", "10.1.2.3"}, {"2001:DB8:0:0::1", "2001:db8::1"},
      {"10.1.2", ""},                   {"10.1.2.3:80", ""},             {" 10.1.2.3", ""},
      {"", ""},                         {"example.com", ""},
  };
  for (const auto& [text, normal] : cases) EXPECT_EQ(normal_address(text).value_or(""), normal) << text;
}

TEST(ClientAddress, TrustedProxiesAreAddressesOrNetworks) {
  TrustedProxies proxies({"10.0.0.0/8", "192.168.7.9", "fd00:1::/32", "172.16.4.0/22"});
  const std::pair<const char*, bool> cases[] = {
      {"10.200.1.1", true},  {"11.0.0.1", false},     {"192.168.7.9", true}, {"192.168.7.10", false},
      {"fd00:1:ffff::5", true}, {"fd00:2::5", false}, {"172.16.7.255", true}, {"172.16.8.0", false},
      {"::ffff:10.0.0.1", false},  // callers compare the normal form
      {"not an address", false},
  };
  for (const auto& [address, trusted] : cases) EXPECT_EQ(proxies.contains(address), trusted) << address;
  // A list built without entries trusts nobody, not even loopback.
  EXPECT_FALSE(TrustedProxies().contains("127.0.0.1"));
  // Each bad entry must throw while the list is being built: a prefix one past the family's width
  // (33 or 129), an empty or negative prefix, a host name, empty text.
  for (const char* bad : {"10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/-1", "proxy.example", ""})
    EXPECT_THROW(TrustedProxies({bad}), ConfigError) << bad;
}

TEST(ClientAddress, ForwardedForIsTakenOnlyFromTrustedProxies) {
  TrustedProxies proxies({"10.0.0.5", "10.0.0.6"});
  struct Case {
    const char* peer;
    std::vector<std::string> forwarded;
    const char* client;
  } cases[] = {
      {"198.51.100.1", {"203.0.113.7"}, "198.51.100.1"},                   // not a proxy: its header is ignored
      {"10.0.0.5", {"203.0.113.7"}, "203.0.113.7"},
      {"10.0.0.5", {}, "10.0.0.5"},
      {"10.0.0.5", {"1.1.1.1, 203.0.113.7"}, "203.0.113.7"},              // the left part is the client's own say
      {"10.0.0.5", {"1.1.1.1", "203.0.113.7"}, "203.0.113.7"},            // two headers count in order
      {"10.0.0.5", {"203.0.113.7, 10.0.0.6"}, "203.0.113.7"},             // through two trusted proxies
      {"10.0.0.5", {"203.0.113.7,garbage"}, "10.0.0.5"},                  // a value that is no address
      {"10.0.0.5", {"garbage, 10.0.0.6"}, "10.0.0.6"},
      {"10.0.0.5", {"2001:db8::7"}, "2001:db8::7"},
      {"10.0.0.5", {"::ffff:203.0.113.7"}, "203.0.113.7"},
      {"10.0.0.5", {""}, "10.0.0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(forwarded_client(proxies, c.peer, c.forwarded), c.client) << c.peer;
}

TEST(ClientAddress, ProxyProtocolVersionOneLines) {
  struct Case {
    std::string line;
    // A local header is valid but names no client, so its address is empty and its port 0. The row
    // with 80 spaces makes a line of 123 bytes, beyond the 107 that version 1 of the protocol
    // allows.
    bool valid, local;
    const char* address;
    int port;
  } cases[] = {
      {"PROXY TCP4 203.0.113.7 10.0.0.1 51000 443\r\n", true, false, "203.0.113.7", 51000},
      {"PROXY TCP6 2001:db8::7 2001:db8::1 51000 443\r\n", true, false, "2001:db8::7", 51000},
      {"PROXY UNKNOWN\r\n", true, true, "", 0},
      {"PROXY UNKNOWN ffff:: ffff:: 1 2\r\n", true, true, "", 0},
      {"PROXY TCP4 203.0.113.7 10.0.0.1 51000 443\n", false, false, "", 0},
      {"PROXY TCP4 2001:db8::7 10.0.0.1 51000 443\r\n", false, false, "", 0},
      {"PROXY TCP4 203.0.113.7 10.0.0.1 65536 443\r\n", false, false, "", 0},
      {"PROXY TCP4 203.0.113.7 10.0.0.1 051000 443\r\n", false, false, "", 0},
      {"PROXY TCP4 203.0.113.7  10.0.0.1 51000 443\r\n", false, false, "", 0},
      {"PROXY TCP4 203.0.113.7 10.0.0.1 51000\r\n", false, false, "", 0},
      {"PROXY UDP4 203.0.113.7 10.0.0.1 51000 443\r\n", false, false, "", 0},
      {"GET / HTTP/1.1\r\n", false, false, "", 0},
      {"PROXY TCP4 203.0.113.7 10.0.0.1 51000 443" + std::string(80, ' ') + "\r\n", false, false, "", 0},
  };
  for (const auto& c : cases) {
    auto h = parse_proxy_v1(c.line);
    // The assertion stops the test on a mismatch, so past the next line h holds a value and may be
    // dereferenced.
    ASSERT_EQ(h.has_value(), c.valid) << c.line;
    if (!h) continue;
    EXPECT_EQ(h->local, c.local) << c.line;
    EXPECT_EQ(h->address, c.address) << c.line;
    EXPECT_EQ(h->port, c.port) << c.line;
  }
}

// Puts a version 2 header together: signature, version and command, family and transport, body
// length with the high byte first, body. A body of 12 bytes gives the length bytes 00 0c. Two
// bytes hold the length, so a body must stay below 65536 bytes.
std::string v2(uint8_t ver_cmd, uint8_t fam, const std::string& body) {
  // The explicit 12 is needed because the signature has a zero byte in fifth place, where a plain
  // C string would end.
  std::string h("\r\n\r\n\0\r\nQUIT\n", 12);
  h += static_cast<char>(ver_cmd);
  h += static_cast<char>(fam);
  h += static_cast<char>(body.size() >> 8);
  h += static_cast<char>(body.size() & 0xff);
  return h + body;
}

TEST(ClientAddress, ProxyProtocolVersionTwoHeaders) {
  const std::string v4{"\xcb\x00\x71\x07" "\x0a\x00\x00\x01" "\xc7\x38" "\x01\xbb", 12};
  std::string v6(36, '\0');
  // Bytes 0 to 15 are the source address and 16 to 31 the destination, left at zero. The source
  // port starts at 32: 01 02 is 258.
  v6[0] = '\x20', v6[1] = '\x01', v6[2] = '\x0d', v6[3] = '\xb8', v6[15] = '\x07', v6[32] = '\x01', v6[33] = '\x02';
  struct Case {
    std::string header;
    bool valid, local;
    const char* address;
    int port;
  } cases[] = {
      {v2(0x21, 0x11, v4), true, false, "203.0.113.7", 51000},
      {v2(0x21, 0x11, v4 + std::string("\x04\x00\x01x", 4)), true, false, "203.0.113.7", 51000},  // with a TLV
      {v2(0x21, 0x21, v6), true, false, "2001:db8::7", 258},
      {v2(0x20, 0x00, ""), true, true, "", 0},          // LOCAL: the proxy's own health check
      {v2(0x21, 0x12, v4), true, true, "", 0},          // UDP names no TCP client
      {v2(0x21, 0x11, v4.substr(0, 10)), false, false, "", 0},
      {v2(0x22, 0x11, v4), false, false, "", 0},        // unknown command
      {v2(0x11, 0x11, v4), false, false, "", 0},        // version 1 in a binary header
      {v2(0x21, 0x11, std::string(2000, '\0')), false, false, "", 0},
  };
  // The index labels a failure because the headers are binary and would print badly.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto h = parse_proxy_v2(c.header);
    ASSERT_EQ(h.has_value(), c.valid) << i;
    if (!h) continue;
    EXPECT_EQ(h->local, c.local) << i;
    EXPECT_EQ(h->address, c.address) << i;
    EXPECT_EQ(h->port, c.port) << i;
  }
  // The length is known from the first 16 bytes; a header cut short is not one.
  const std::string whole = v2(0x21, 0x11, v4);
  // 16 fixed bytes plus the 12 announced make 28, the size of the whole header.
  EXPECT_EQ(proxy_v2_length(whole.substr(0, 16)).value_or(0), whole.size());
  EXPECT_FALSE(parse_proxy_v2(whole.substr(0, whole.size() - 1)));
  // This text has 18 characters, enough for the fixed part, so it is the signature that rules it
  // out and not the length.
  EXPECT_FALSE(proxy_v2_length("PROXY TCP4 1.2.3.4"));
}

TEST(ClientAddress, ConfigurationChecksTheProxySettings) {
  // The closing brace is left off on purpose: config() appends further members, each starting with
  // a comma, and then closes the object.
  const std::string base = R"({"gateway_key":"k","plain_http":true)";
  auto config = [&](const std::string& more) { return parse_config(base + more + "}", "/tmp"); };
  auto c = config(R"(,"trusted_proxies":["10.0.0.0/8","::1"],"proxy_protocol":true)");
  EXPECT_EQ(c.trusted_proxies, (std::vector<std::string>{"10.0.0.0/8", "::1"}));
  EXPECT_TRUE(c.proxy_protocol);
  EXPECT_EQ(config("").max_connections_per_address, 64);
  // proxy_protocol fails here on its own, while the same setting passed above beside
  // trusted_proxies: it needs that list.
  for (const char* bad : {R"(,"trusted_proxies":"10.0.0.1")", R"(,"trusted_proxies":["balancer"])", R"(,"trusted_proxies":[5])",
                          R"(,"proxy_protocol":true)", R"(,"max_connections_per_address":0)", R"(,"header_timeout_seconds":0)",
                          R"(,"body_timeout_seconds":-5)"})
    EXPECT_THROW(config(bad), ConfigError) << bad;
}

}  // namespace
}  // namespace plimora::backend
