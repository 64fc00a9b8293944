// Client addresses from proxies: the first byte picks the reader (PROXY version 1 line, version 2
// header, or X-Forwarded-For values, one per line, from a trusted proxy); what is accepted must be
// an address in its normal form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/server/client_address.h"

namespace {

void check_address(const std::string& a) {
  auto normal = plimora::backend::normal_address(a);
  if (!normal || *normal != a) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plimora::backend;
  if (size < 1 || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      if (auto h = parse_proxy_v1(text)) {
        if (!h->local) check_address(h->address);
        if (h->port < 0 || h->port > 65535) __builtin_trap();
      }
      break;
    case 1: {
      auto length = proxy_v2_length(text.substr(0, kProxyV2FixedLength));
      auto h = parse_proxy_v2(text);
      if (h && (!length || *length != text.size())) __builtin_trap();
      if (h && !h->local) check_address(h->address);
      break;
    }
    default: {
      static const TrustedProxies proxies({"10.0.0.0/8", "fd00::/8", "192.0.2.1"});
      std::vector<std::string> values;
      for (size_t at = 0;;) {
        size_t nl = text.find('\n', at);
        values.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
      }
      const std::string client = forwarded_client(proxies, "10.1.2.3", values);
      check_address(client);
      if (forwarded_client(proxies, "198.51.100.1", values) != "198.51.100.1") __builtin_trap();
      break;
    }
  }
  return 0;
}
