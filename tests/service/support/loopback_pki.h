// A local CA and a 127.0.0.1/localhost server certificate, made by scripts/make-local-ca.
#pragma once

#include <string>

namespace plimora::test_support {

struct LoopbackPki {
  std::string dir;
  std::string ca_cert;      // the local CA alone
  std::string ca_bundle;    // system roots + the local CA (the client's CA file)
  std::string server_cert;
  std::string server_key;
};

// Makes (or reuses) the files in `dir`; throws std::runtime_error when the script fails.
LoopbackPki make_loopback_pki(const std::string& source_dir, const std::string& dir);

}  // namespace plimora::test_support
