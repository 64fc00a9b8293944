#include "tools/plimora-updater/folder_swap.h"

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace plimora::updater {

namespace fs = std::filesystem;

std::string swap_path(const std::string& program_dir) {
  const fs::path p = fs::u8path(program_dir);
  return (p.parent_path() / ("." + p.filename().u8string() + ".swap")).u8string();
}

#ifdef _WIN32

namespace {

std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = text ? fs::path(text).u8string() : std::string();
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out + " (" + std::to_string(code) + ")";
}

// One rename, written through to the disk before it returns.
void move(const std::string& from, const std::string& to) {
  if (!MoveFileExW(fs::u8path(from).wstring().c_str(), fs::u8path(to).wstring().c_str(), MOVEFILE_WRITE_THROUGH))
    throw std::runtime_error(from + " -> " + to + ": " + system_message(GetLastError()));
}

bool exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::u8path(p), ec);
}

}  // namespace

void exchange_folders(const std::string& program_dir, const std::string& staging,
                      const std::function<void(const char*)>& step) {
  const std::string swap = swap_path(program_dir);
  if (exists(swap)) throw std::runtime_error("an earlier exchange is not finished: " + swap);
  // A file in use inside the program folder (a running program) refuses this first rename.
  move(program_dir, swap);
  if (step) step("old-moved");
  try {
    move(staging, program_dir);
  } catch (...) {
    move(swap, program_dir);
    throw;
  }
  if (step) step("new-moved");
  move(swap, staging);
}

bool finish_exchange(const std::string& program_dir, const std::string& staging) {
  const std::string swap = swap_path(program_dir);
  if (!exists(swap)) return false;
  if (!exists(program_dir)) {
    // Stopped after the first rename: the staged version was whole before the exchange began.
    if (exists(staging)) move(staging, program_dir);
    else return move(swap, program_dir), true;
  }
  if (!exists(staging)) move(swap, staging);
  else throw std::runtime_error("both " + staging + " and " + swap + " hold a version");
  return true;
}

#else

void exchange_folders(const std::string& program_dir, const std::string& staging,
                      const std::function<void(const char*)>&) {
  // One rename: the path holds the old version until here and the new one after.
  if (::syscall(SYS_renameat2, AT_FDCWD, program_dir.c_str(), AT_FDCWD, staging.c_str(), RENAME_EXCHANGE) != 0)
    throw std::runtime_error(std::strerror(errno));
}

bool finish_exchange(const std::string&, const std::string&) { return false; }

#endif

}  // namespace plimora::updater
