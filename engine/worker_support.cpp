#include "engine/worker_support.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "core/log.h"
#include "core/resource_path.h"
#include "engine/output_name.h"

namespace plimora::engine {

namespace fs = std::filesystem;

std::atomic<int> 작업n{0};

std::string template_name(const std::string& 용지크기, int h단, const std::string& 용지방향, DocumentForm form) {
  return 용지크기 + "_" + std::to_string(h단) + "단_" + 용지방향 + extension_of(form);
}

std::string output_file_name(const std::string& 파일명, const std::string& date, int n, const std::string& pdfid,
                             DocumentForm form) {
  return output_stem(파일명, pdfid) + "_" + date + "_" + std::to_string(n) + extension_of(form);
}

std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

namespace {

std::optional<fs::file_time_type> modified(const fs::path& p) {
  std::error_code ec;
  if (!fs::exists(p, ec)) return std::nullopt;
  auto t = fs::last_write_time(p, ec);
  if (ec) return std::nullopt;
  return t;
}

std::string numbered(const std::string& path, int i) {
  fs::path p = fs::u8path(path);
  return (p.parent_path() / fs::u8path(p.stem().u8string() + "_" + std::to_string(i) + p.extension().u8string())).u8string();
}

}  // namespace

std::optional<std::string> safe_hwp_save(automation::HwpAutomation& hwp, const std::string& path) {
  const fs::path target = fs::u8path(path);
  std::string reason;
  try {
    // A document already under this name (an earlier run's, the job counter starts again with
    // the program) is never saved over: the template would replace it.
    if (modified(target)) {
      reason = "같은 이름의 문서가 이미 있음";
    } else if (!hwp.SaveAs(path)) {
      reason = "SaveAs가 실패를 반환함";
    } else if (!modified(target)) {
      reason = "파일이 생성되지 않음";
    } else {
      return path;
    }
  } catch (const std::exception& e) {
    reason = e.what();
  }
  log_warning("기본 파일명 저장 실패: " + reason);
  for (int i = 1; i <= 99; ++i) {
    const std::string candidate = numbered(path, i);
    std::error_code ec;
    if (fs::exists(fs::u8path(candidate), ec) || ec) continue;  // never saved over, never accepted
    try {
      if (hwp.SaveAs(candidate) && fs::exists(fs::u8path(candidate), ec)) return candidate;
    } catch (const std::exception&) {
      // the next name is tried
    }
  }
  log_error("모든 대체 파일명 저장 실패: " + path);
  return std::nullopt;
}

WorkerFolders WorkerFolders::system() {
  WorkerFolders f;
  f.program_dir = plimora::work_dir();
#ifdef _WIN32
  const char* home = std::getenv("USERPROFILE");
#else
  const char* home = std::getenv("HOME");
#endif
  f.desktop_dir = (fs::u8path(home ? home : "") / "Desktop").u8string();
  std::error_code ec;
  f.temp_dir = fs::temp_directory_path(ec).u8string();
  return f;
}

namespace {

const char* kMoveAdvice = "Plimora를 시스템 폴더가 아닌 바탕화면 또는 제3의 폴더로 옮겨서 진행해주세요.";

// One fallback attempt: create the folder and save there; throws on any failure.
// The document path for `name` in `folder`; throws when it would lie anywhere else.
std::string inside(const fs::path& folder, const std::string& name) {
  const std::string path = (folder / fs::u8path(name)).u8string();
  if (!lies_in_folder(path, folder.u8string())) throw std::runtime_error("출력 폴더 밖의 파일명: " + path);
  return path;
}

std::string save_in(automation::HwpAutomation& hwp, const fs::path& folder, const std::string& name) {
  const std::string path = inside(folder, name);
  fs::create_directories(folder);
  auto saved = safe_hwp_save(hwp, path);
  if (!saved) throw std::runtime_error("저장할 수 있는 파일명이 없음: " + (folder / fs::u8path(name)).u8string());
  return *saved;
}

}  // namespace

SaveLocation reserve_output(automation::HwpAutomation& hwp, const WorkerFolders& folders,
                            const std::string& 파일명, const std::string& date, const std::string& pdfid,
                            DocumentForm form) {
  SaveLocation out;
  const fs::path main_dir = folders.output_dir.empty() ? fs::u8path(folders.program_dir) / fs::u8path("Plim완료")
                                                       : fs::u8path(folders.output_dir);
  std::string fs_error;
  int n = 작업n.load();
  try {
    fs::create_directories(main_dir);
    n = ++작업n;
    const fs::path probe = main_dir / "test_write.tmp";
    {
      std::ofstream f(probe, std::ios::binary);
      if (!f) throw fs::filesystem_error("쓰기 테스트 실패", probe, std::make_error_code(std::errc::permission_denied));
      f << "test";
      f.close();
      if (!f) throw fs::filesystem_error("쓰기 테스트 실패", probe, std::make_error_code(std::errc::io_error));
    }
    fs::remove(probe);
  } catch (const std::exception& e) {
    fs_error = e.what();
  }
  const std::string name = output_file_name(파일명, date, n, pdfid, form);
  if (fs_error.empty()) {
    out.path = safe_hwp_save(hwp, inside(main_dir, name));
    if (!out.path) out.failed = true;
    return out;
  }

  log_error("기본 경로 저장 실패: " + fs_error);
  const fs::path desktop = fs::u8path(folders.desktop_dir) / fs::u8path("Plim완료");
  try {
    out.path = save_in(hwp, desktop, name);
    out.warning = std::string("Plimora가 있는 곳에 파일을 저장할 수 없어 바탕화면에 저장했습니다.\n\n") + kMoveAdvice +
                  "\n\n현재 저장 위치: " + desktop.u8string();
    return out;
  } catch (const std::exception& e) {
    log_error(std::string("바탕화면 저장도 실패: ") + e.what());
  }
  const fs::path temp = fs::u8path(folders.temp_dir) / fs::u8path("Plim완료");
  try {
    out.path = save_in(hwp, temp, name);
    out.warning = std::string("Plimora가 있는 곳과 바탕화면 모두에 파일 저장이 실패하여 임시 폴더에 저장했습니다.\n\n") +
                  kMoveAdvice + "\n\n임시 저장 위치: " + temp.u8string() +
                  "\n\n임시 폴더의 파일은 시스템 재시작 시 삭제될 수 있습니다.";
    return out;
  } catch (const std::exception& e) {
    log_error(std::string("임시 폴더 저장도 실패: ") + e.what());
  }
  log_warning("파일 저장을 건너뛰고 메모리에서만 작업을 진행합니다");
  out.warning = std::string("파일 저장이 불가능하여 메모리에서만 작업을 진행합니다.\n\n") + kMoveAdvice +
                "\n\n현재 작업 결과는 저장되지 않습니다.";
  return out;
}

std::string make_image_folder(const std::string& temp_dir) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFULL));
    fs::path dir = fs::u8path(temp_dir) / ("plimora_images_" + std::string(suffix));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir.u8string();
  }
  throw std::runtime_error("임시 폴더를 만들 수 없음: " + temp_dir);
}

void remove_image_folder(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  fs::remove_all(fs::u8path(dir), ec);
  if (ec) log_error("임시 디렉토리 삭제 중 오류 발생: " + ec.message());
}

}  // namespace plimora::engine
