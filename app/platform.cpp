#include "app/platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/resource_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace plimora {

namespace {

std::unique_ptr<Platform>& instance() {
  static std::unique_ptr<Platform> p = std::make_unique<Platform>();
  return p;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::string Platform::open_folder(const std::string& path) {
#ifdef _WIN32
  if (!QProcess::startDetached("explorer", {QDir::toNativeSeparators(q(path))}))
    return "explorer could not be started";
  return {};
#else
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)))) return "no file manager could open " + path;
  return {};
#endif
}

bool Platform::open_url(const std::string& url) { return QDesktopServices::openUrl(QUrl(q(url))); }

std::string Platform::start_program(const std::string& program, const std::string& working_dir) {
  QProcess process;
  process.setProgram(q(program));
  process.setWorkingDirectory(q(working_dir));
  if (!process.startDetached()) return "cannot start " + program;
  return {};
}

bool Platform::system_error_box(const std::string& title, const std::string& text) {
#ifdef _WIN32
  const std::wstring t = std::filesystem::u8path(title).wstring();
  const std::wstring m = std::filesystem::u8path(text).wstring();
  return MessageBoxW(nullptr, m.c_str(), t.c_str(), MB_OK | MB_ICONERROR) != 0;
#else
  return std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str()) > 0;
#endif
}

std::string Platform::home_dir() { return QDir::homePath().toStdString(); }

std::string Platform::desktop_dir() {
  return (std::filesystem::u8path(home_dir()) / "Desktop").u8string();
}

std::string Platform::temp_dir() { return QDir::tempPath().toStdString(); }

std::string Platform::program_dir() { return plimora::work_dir(); }

std::string Platform::program_path() {
#ifdef _WIN32
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return std::filesystem::path(std::wstring(buf, n)).u8string();
#else
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}

Platform& platform() { return *instance(); }

std::unique_ptr<Platform> set_platform(std::unique_ptr<Platform> replacement) {
  std::unique_ptr<Platform> previous = std::move(instance());
  instance() = replacement ? std::move(replacement) : std::make_unique<Platform>();
  return previous;
}

}  // namespace plimora
