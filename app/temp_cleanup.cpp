#include "app/temp_cleanup.h"

#include <filesystem>
#include <thread>

#include "app/platform.h"
#include "core/log.h"

namespace plimora {

namespace fs = std::filesystem;

int cleanup_old_image_folders(const std::string& temp_dir, std::chrono::seconds max_age) {
  int cleaned_count = 0;
  try {
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(temp_dir))) {
      const std::string name = entry.path().filename().u8string();
      if (name.rfind(kImageFolderPrefix, 0) != 0) continue;
      std::error_code ec;
      if (!entry.is_directory(ec)) continue;
      const std::string folder = entry.path().u8string();
      try {
        if (now - fs::last_write_time(entry.path()) <= max_age) continue;
        fs::remove_all(entry.path());
        ++cleaned_count;
        log_info("기존 임시 폴더 정리: " + folder);
      } catch (const std::exception& e) {
        log_warning("임시 폴더 정리 실패: " + folder + ", 오류: " + e.what());
      }
    }
    if (cleaned_count > 0)
      log_info("총 " + std::to_string(cleaned_count) + "개의 오래된 임시 폴더를 정리했습니다.");
  } catch (const std::exception& e) {
    log_error(std::string("백그라운드 임시 폴더 정리 중 오류: ") + e.what());
  }
  return cleaned_count;
}

void start_image_folder_cleanup_thread() {
  const std::string temp_dir = platform().temp_dir();
  std::thread([temp_dir] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cleanup_old_image_folders(temp_dir);
  }).detach();
}

void remove_file_if_exists(const std::string& path) {
  const fs::path p = fs::u8path(path);
  int attempts = 0;
  while (fs::exists(p)) {
    ++attempts;
    fs::remove(p);
    if (attempts >= 6) break;
  }
}

}  // namespace plimora
