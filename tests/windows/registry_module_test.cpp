// The file-path security module's registration under the current user's key.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "automation/com_automation.h"
#include "automation/module_location.h"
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

// A module in a folder this user can write (the temporary folder) is never registered; the
// check's probe leaves nothing behind.
TEST(FilePathChecker, AModuleInAFolderTheUserCanWriteIsRefused) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("plimora-module-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(dir);
  std::ofstream(dir / "FilePathCheckerModuleExample.dll") << "MZ";
  const std::string why =
      automation::module_location_refusal((dir / "FilePathCheckerModuleExample.dll").u8string(), dir.u8string());
  EXPECT_NE(why.find("사용자가 쓸 수 있는 폴더"), std::string::npos) << why;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  const fs::path other = dir / "other";
  fs::create_directories(other);
  EXPECT_NE(automation::module_location_refusal((dir / "FilePathCheckerModuleExample.dll").u8string(), other.u8string())
                .find("밖의 모듈"),
            std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plimora::wintest
