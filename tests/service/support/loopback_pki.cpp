#include "tests/service/support/loopback_pki.h"

#include <cstdlib>
#include <stdexcept>

namespace plimora::test_support {

LoopbackPki make_loopback_pki(const std::string& source_dir, const std::string& dir) {
  std::string cmd = "'" + source_dir + "/scripts/make-local-ca' '" + dir + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-local-ca failed for " + dir);
  return LoopbackPki{dir, dir + "/ca.crt", dir + "/ca-bundle.pem", dir + "/server.crt", dir + "/server.key"};
}

}  // namespace plimora::test_support
