#include "automation/module_location.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plimora::automation {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Whether this user can create a file in `dir`: a probe that the system removes on close.
bool user_can_write(const fs::path& dir) {
  const fs::path probe = dir / (".plimora-write-probe-" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Whether this user may open the module itself for writing (nothing is written).
bool user_can_change(const fs::path& file) {
  HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}
#else
// Why someone other than the owner (this user or root) can change `p`, or empty.
std::string foreign_write(const fs::path& p, bool sticky_allowed) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "읽을 수 없는 경로: " + p.string();
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return "다른 사용자의 것: " + p.string();
  const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // In a sticky folder (/tmp) others may add names but not move or replace ours.
  if (others_write && !(sticky_allowed && (st.st_mode & S_ISVTX))) return "다른 사용자도 쓸 수 있음: " + p.string();
  return {};
}
#endif

}  // namespace

std::string module_location_refusal(const std::string& module_path, const std::string& install_dir) {
  if (install_dir.empty()) return "설치 폴더를 알 수 없습니다";
  std::error_code ec;
  const fs::path module = fs::u8path(module_path);
  const auto status = fs::symlink_status(module, ec);
  if (ec || !fs::exists(status)) return "모듈 파일이 없습니다: " + module_path;
  if (fs::is_symlink(status)) return "모듈 파일이 링크입니다: " + module_path;
  if (!fs::is_regular_file(status)) return "모듈이 일반 파일이 아닙니다: " + module_path;
  const fs::path folder = fs::canonical(module.parent_path().empty() ? fs::path(".") : module.parent_path(), ec);
  if (ec) return "모듈 폴더를 읽을 수 없습니다: " + module_path;
  const fs::path install = fs::canonical(fs::u8path(install_dir), ec);
  if (ec || folder != install) return "설치 폴더(" + install_dir + ") 밖의 모듈: " + module_path;
#ifdef _WIN32
  if (user_can_write(install)) return "사용자가 쓸 수 있는 폴더의 모듈: " + install.u8string();
  if (user_can_change(module)) return "사용자가 고칠 수 있는 모듈 파일: " + module_path;
#else
  std::string why = foreign_write(module, false);
  if (why.empty()) why = foreign_write(install, false);
  for (fs::path p = install.parent_path(); why.empty() && !p.empty(); p = p.parent_path()) {
    why = foreign_write(p, true);
    if (p == p.root_path()) break;
  }
  if (!why.empty()) return "설치 폴더를 믿을 수 없습니다 (" + why + ")";
#endif
  return {};
}

}  // namespace plimora::automation
