// COM tests: one single-threaded apartment for the whole run, as a conversion job has.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "core/resource_path.h"
#include "standin_host.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  std::string resources = std::string(PLIMORA_SOURCE_DIR) + "/resources";
  if (!resources.empty() && resources[0] == '/') resources = "Z:" + resources;  // a Unix path under Wine
  plimora::set_resource_dir(resources);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string log = plimora::wintest::utf8(temp) + "plimora-com-test-" + std::to_string(GetCurrentProcessId()) + ".log";
  plimora::log_open(log);
  const int rc = RUN_ALL_TESTS();
  plimora::log_close();
  DeleteFileW(plimora::wintest::wide(log).c_str());
  plimora::wintest::unregister_standin();
  CoUninitialize();
  return rc;
}
