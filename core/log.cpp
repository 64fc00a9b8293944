#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/resource_path.h"
#include "core/version.h"

namespace plimora {

namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
std::string g_path;

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Critical: return "CRITICAL";
  }
  return "WARNING";
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void write_locked(LogLevel level, std::string_view message) {
  if (!g_file) return;
  std::string line = format_log_line(now_ms(), level, message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), g_file);
  std::fflush(g_file);
}

void open_locked(const std::string& path) {
  if (g_file) std::fclose(g_file);
  g_path = path;
  g_file = std::fopen(path.c_str(), "ab");
  write_locked(LogLevel::Warning, std::string("버전: ") + running_version());
}
}  // namespace

std::string format_log_line(long long epoch_ms, LogLevel level, std::string_view message) {
  std::time_t secs = static_cast<std::time_t>(epoch_ms / 1000);
  int ms = static_cast<int>(epoch_ms % 1000);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &secs);
#else
  localtime_r(&secs, &tm);
#endif
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  char msbuf[8];
  std::snprintf(msbuf, sizeof msbuf, ",%03d", ms);
  std::string line(stamp);
  line += msbuf;
  line += " - ";
  line += level_name(level);
  line += " - ";
  line.append(message);
  return line;
}

void log_open(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  open_locked(path);
}

std::string log_path() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_path;
}

void log_close() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_path.clear();
}

void log_message(LogLevel level, std::string_view message) {
  if (level < LogLevel::Warning) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_file && g_path.empty()) open_locked(log_file_path());
  write_locked(level, message);
}

}  // namespace plimora
