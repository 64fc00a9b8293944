#include "tests/support/reference_samples.h"

#include <cstdlib>
#include <cstring>

namespace plimora::testing {

namespace fs = std::filesystem;

fs::path shared_dir() {
  const char* env = std::getenv("PLIMORA_SHARED_DIR");
  return fs::path(env && *env ? env : PLIMORA_SHARED_DIR);
}

fs::path hwp_samples_dir() { return shared_dir() / "reference" / "hwp-samples"; }

fs::path hwp_sample(const std::string& name) { return hwp_samples_dir() / name; }

std::string missing_hwp_samples() {
  std::error_code ec;
  if (fs::is_directory(hwp_samples_dir(), ec)) return {};
  return "reference samples not found in " + hwp_samples_dir().string() +
         ": set PLIMORA_SHARED_DIR (environment variable or CMake cache entry) to the folder that holds "
         "reference/hwp-samples";
}

bool hwp_samples_required() {
  const char* env = std::getenv("PLIMORA_REQUIRE_SHARED");
  return env && std::strcmp(env, "1") == 0;
}

}  // namespace plimora::testing
