#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/resource_path.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Resources come from the build's program folder; the log goes to a file of this run only.
  if (!std::getenv("PLIMORA_RESOURCE_DIR")) plimora::set_resource_dir(PLIMORA_TEST_RESOURCE_DIR);
  auto log = std::filesystem::temp_directory_path() / ("plimora-test-" + std::to_string(::getpid()) + ".log");
  plimora::log_open(log.string());
  int rc = RUN_ALL_TESTS();
  plimora::log_close();
  std::filesystem::remove(log);
  return rc;
}
