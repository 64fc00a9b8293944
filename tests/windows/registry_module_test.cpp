// The file-path security module's registration under the current user's key.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "automation/com_automation.h"
#include "standin_host.h"

namespace plimora::wintest {
namespace {

const wchar_t* kModules = L"Software\\HNC\\HwpAutomation\\Modules";

std::wstring module_value() {
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kModules, L"FilePathCheckerModule", RRF_RT_REG_SZ, &type, value, &size) !=
      ERROR_SUCCESS)
    return L"(none)";
  return value;
}

TEST(FilePathChecker, RegistersTheModulePathOnceUnderTheUsersKey) {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HNC");
  const std::string path = "C:\\프로그램 폴더\\FilePathCheckerModuleExample.dll";
  EXPECT_TRUE(automation::register_file_path_checker(path));
  EXPECT_EQ(module_value(), wide(path));
  // Held already: nothing changes.
  EXPECT_TRUE(automation::register_file_path_checker(path));
  EXPECT_EQ(module_value(), wide(path));
  const std::string moved = "D:\\Plimora\\FilePathCheckerModuleExample.dll";
  EXPECT_TRUE(automation::register_file_path_checker(moved));
  EXPECT_EQ(module_value(), wide(moved));
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HNC");
}

}  // namespace
}  // namespace plimora::wintest
