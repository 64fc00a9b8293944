#include "app/folder_check.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/folder_warning.h"
#include "app/platform.h"
#include "core/log.h"

namespace plimora {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool is_permission_error(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system;
}

}  // namespace

WriteTestResult test_file_creation_optimized(const std::string& path) {
  const fs::path file = fs::u8path(path) / kFullTestFile;
  const std::string content = "Plimora 테스트";
  std::error_code failure;
  std::string what;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
      failure = std::error_code(errno, std::generic_category());
      what = failure.message() + ": '" + file.u8string() + "'";
    } else {
      out << content;
      out.flush();
      out.close();
      if (!out) {
        failure = std::error_code(errno ? errno : EIO, std::generic_category());
        what = failure.message() + ": '" + file.u8string() + "'";
      }
    }
  }
  if (!failure) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    if (!in && !in.eof()) {
      failure = std::error_code(errno ? errno : EIO, std::generic_category());
      what = failure.message() + ": '" + file.u8string() + "'";
    } else if (read.str() != content) {
      remove_quietly(file);
      return {false, "파일 내용 불일치"};
    }
  }
  if (!failure) {
    std::error_code ec;
    fs::remove(file, ec);
    if (!ec) return {true, ""};
    failure = ec;
    what = ec.message() + ": '" + file.u8string() + "'";
  }
  remove_quietly(file);
  if (is_permission_error(failure)) return {false, "권한 오류: " + what};
  return {false, "파일 작업 오류: " + what};
}

bool quick_write_test(const std::string& path) {
  const fs::path file = fs::u8path(path) / kQuickTestFile;
  try {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "quick test";
    }
    if (!fs::exists(file)) return false;
    fs::remove(file);
    return true;
  } catch (const std::exception&) {
    remove_quietly(file);
    return false;
  }
}

void update_cache(const std::string& cache_file, const std::string& folder, bool result) {
  try {
    nlohmann::ordered_json cache;
    cache["execution_path"] = folder;
    cache["can_write"] = result;
    std::ofstream out(fs::u8path(cache_file), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(std::error_code(errno, std::generic_category()).message() + ": '" + cache_file + "'");
    out << cache.dump(2);
    out.close();
    if (!out) throw std::runtime_error("write failed: '" + cache_file + "'");
  } catch (const std::exception& e) {
    log_error(std::string("캐시 업데이트 실패: ") + e.what());
  }
}

std::vector<std::string> windows_candidate_folders(const std::string& home, const std::string& temp,
                                                   const std::string& tmp) {
  std::vector<std::string> c = {home + "\\downloads", home + "\\appdata", "c:\\program files",
                                "c:\\program files (x86)", "c:\\windows"};
  if (!temp.empty()) c.push_back(temp);
  if (!tmp.empty()) c.push_back(tmp);
  return c;
}

std::vector<std::string> posix_candidate_folders(const std::string& home, const std::string& temp,
                                                 const std::string& tmp) {
  std::vector<std::string> c = {home + "/Downloads", "/usr", "/opt", "/bin", "/sbin", "/etc", "/var"};
  if (!temp.empty()) c.push_back(temp);
  if (!tmp.empty()) c.push_back(tmp);
  if (temp.empty() && tmp.empty()) c.push_back("/tmp");
  return c;
}

std::vector<std::string> system_candidate_folders() {
#ifdef _WIN32
  return windows_candidate_folders(platform().home_dir(), env("TEMP"), env("TMP"));
#else
  return posix_candidate_folders(platform().home_dir(), env("TEMP"), env("TMP"));
#endif
}

std::string folder_type_for(const std::string& candidate) {
  const std::string name = lower(candidate);
  if (name.find("downloads") != std::string::npos) return "다운로드 폴더";
  if (name.find("program files") != std::string::npos) return "프로그램 파일 폴더";
  if (name.find("appdata") != std::string::npos) return "앱데이터 폴더";
  if (name.find("windows") != std::string::npos) return "Windows 시스템 폴더";
  if (name.find("temp") != std::string::npos || name.find("tmp") != std::string::npos) return "임시 폴더";
  return "시스템 폴더";
}

FolderClass classify_folder(const std::string& folder, const std::vector<std::string>& candidates,
                            char separator) {
  const std::string f = lower(folder);
  for (const std::string& candidate : candidates) {
    if (candidate.empty()) continue;
    std::string c = lower(candidate);
    while (c.size() > 1 && c.back() == separator) c.pop_back();
    if (f == c || f.rfind(c + separator, 0) == 0) return {true, folder_type_for(candidate)};
  }
  return {};
}

FolderCheckPlaces default_folder_check_places() {
  FolderCheckPlaces places;
  places.program_folder = fs::absolute(fs::u8path(platform().program_dir())).u8string();
  places.cache_file = (fs::u8path(platform().temp_dir()) / kLocationCacheName).u8string();
  return places;
}

bool check_system_folder_execution(const FolderCheckPlaces& places, const FolderWarning& warn) {
  try {
    const std::string& current_path = places.program_folder;
    const fs::path cache = fs::u8path(places.cache_file);
    if (fs::exists(cache)) {
      try {
        std::ifstream in(cache, std::ios::binary);
        const nlohmann::json data = nlohmann::json::parse(in);
        const std::string cached_path = data.at("execution_path").get<std::string>();
        const bool can_write = data.at("can_write").get<bool>();
        if (cached_path == current_path) {
          if (can_write) {
            log_info("캐시된 결과 사용 - 파일 생성 가능: " + current_path);
            return true;
          }
          log_info("캐시된 실패 결과 - 빠른 재테스트 수행: " + current_path);
          if (quick_write_test(current_path)) {
            update_cache(places.cache_file, current_path, true);
            log_info("상황 개선됨 - 파일 생성 가능: " + current_path);
            return true;
          }
          log_warning("여전히 파일 생성 불가 (캐시됨): " + current_path);
          return true;
        }
        log_info("실행 경로 변경 감지: " + cached_path + " -> " + current_path);
      } catch (const std::exception& e) {
        log_error(std::string("캐시 읽기 중 오류: ") + e.what());
      }
    }
    const WriteTestResult result = test_file_creation_optimized(current_path);
    try {
      nlohmann::ordered_json data;
      data["execution_path"] = current_path;
      data["can_write"] = result.success;
      std::ofstream out(cache, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error(std::error_code(errno, std::generic_category()).message());
      out << data.dump(2);
    } catch (const std::exception& e) {
      log_error(std::string("캐시 저장 중 오류: ") + e.what());
    }
    if (result.success) {
      log_info("파일 생성/저장 테스트 통과: " + current_path);
      return true;
    }
    return warn(current_path, result.error);
  } catch (const std::exception& e) {
    log_error(std::string("시스템 폴더 확인 중 오류: ") + e.what());
    return true;
  }
}

bool check_system_folder_execution() {
  return check_system_folder_execution(default_folder_check_places(), show_system_folder_warning);
}

}  // namespace plimora
