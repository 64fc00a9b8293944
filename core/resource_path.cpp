#include "core/resource_path.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace plimora {

namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
std::string g_dir;
}  // namespace

std::string program_dir() {
#ifdef _WIN32
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return fs::path(std::wstring(buf, n)).parent_path().u8string();
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec).string();
  return exe.parent_path().string();
#endif
}

namespace {
fs::path installed_share_dir() { return fs::path(program_dir()).parent_path() / "share" / "plimora"; }
}  // namespace

bool installed_layout() {
  std::error_code ec;
  return fs::is_directory(installed_share_dir(), ec);
}

namespace {
// XDG_DOCUMENTS_DIR="$HOME/Documents" in $XDG_CONFIG_HOME/user-dirs.dirs, as xdg-user-dirs writes it.
fs::path documents_dir(const fs::path& home) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::ifstream dirs((xdg && *xdg ? fs::path(xdg) : home / ".config") / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(dirs, line)) {
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) return home / fs::u8path(value.substr(std::min<std::size_t>(value.size(), 6)));
    if (!value.empty() && value[0] == '/') return fs::u8path(value);
  }
  return home / "Documents";
}
}  // namespace

std::string work_dir() {
  const char* home = std::getenv("HOME");
  if (!installed_layout() || !home || !*home) return program_dir();
  return documents_dir(fs::path(home)).u8string();
}

std::string log_file_path() {
  if (!installed_layout() || std::getenv("PLIMORA_RESOURCE_DIR")) return resource_path("Zibapp.log");
  fs::path state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    state = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    state = fs::path(home) / ".local" / "state";
  else
    return resource_path("Zibapp.log");
  std::error_code ec;
  fs::create_directories(state / "plimora", ec);
  return (state / "plimora" / "Zibapp.log").u8string();
}

void set_resource_dir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dir = dir;
}

std::string resource_dir() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_dir.empty()) return g_dir;
  }
  if (const char* env = std::getenv("PLIMORA_RESOURCE_DIR"); env && *env) return env;
  if (installed_layout()) return installed_share_dir().u8string();
  return program_dir();
}

std::string resource_path(const std::string& name) {
  return (fs::u8path(resource_dir()) / fs::u8path(name)).u8string();
}

}  // namespace plimora
