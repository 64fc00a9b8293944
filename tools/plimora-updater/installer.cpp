#include "tools/plimora-updater/installer.h"

#include "tools/plimora-updater/folder_swap.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace plimora::updater {

namespace fs = std::filesystem;

namespace {

// What stays with the installation across versions: the deployment's settings, the log and the
// output folder.
const char* const kKeptFiles[] = {"secure_config.json", "Zibapp.log"};
using release::kOutputFolder;

fs::path dir_of(const std::string& p) { return fs::u8path(p); }

void sync_path(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void sync_tree(const fs::path& root) {
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    sync_path(it->path());
  sync_path(root);
}

bool safe_relative(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

}  // namespace

void extract_archive(const std::string& archive_path, const std::string& dir) {
  std::unique_ptr<archive, int (*)(archive*)> in(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
    throw std::runtime_error(std::string("압축 파일을 열 수 없습니다: ") + archive_error_string(in.get()));
  const fs::path root = dir_of(dir);
  fs::create_directories(root);
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
    std::string name = archive_entry_pathname(entry);
    while (name.rfind("./", 0) == 0) name = name.substr(2);
    if (name.empty() || name == ".") continue;
    if (!safe_relative(name)) throw std::runtime_error("압축 파일에 허용되지 않는 경로가 있습니다: " + name);
    const fs::path target = root / name;
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      fs::create_directories(target);
      continue;
    }
    if (type != AE_IFREG) throw std::runtime_error("압축 파일에 일반 파일이 아닌 항목이 있습니다: " + name);
    fs::create_directories(target.parent_path());
    const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("파일을 만들 수 없습니다: " + name + ": " + std::strerror(errno));
    const void* buf;
    size_t size;
    la_int64_t offset;
    int r;
    while ((r = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
      const char* p = static_cast<const char*>(buf);
      while (size > 0) {
        ssize_t w = ::pwrite(fd, p, size, offset);
        if (w <= 0) {
          const int e = errno;
          ::close(fd);
          throw std::runtime_error("파일을 쓸 수 없습니다 (디스크 공간을 확인해 주세요): " + name + ": " + std::strerror(e));
        }
        p += w;
        size -= static_cast<size_t>(w);
        offset += w;
      }
    }
    if (r != ARCHIVE_EOF) {
      ::close(fd);
      throw std::runtime_error(std::string("압축 파일이 손상되었습니다: ") + archive_error_string(in.get()));
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
      throw std::runtime_error("파일을 저장할 수 없습니다 (디스크 공간을 확인해 주세요): " + name);
  }
  if (rc != ARCHIVE_EOF) throw std::runtime_error(std::string("압축 파일이 손상되었습니다: ") + archive_error_string(in.get()));
}

void install(const InstallPaths& paths, const release::Manifest& manifest, const std::string& archive_path,
             const std::function<void(const char*)>& step) {
  const fs::path program = dir_of(paths.program_dir);
  const fs::path staging = dir_of(paths.staging());
  try {
    fs::remove_all(staging);
    extract_archive(archive_path, staging.string());
    if (installed_version(staging.string()) != manifest.version)
      throw std::runtime_error("압축 파일의 버전이 업데이트 정보와 다릅니다");
    if (!fs::exists(staging / "plimora")) throw std::runtime_error("압축 파일에 plimora 프로그램이 없습니다");
    step("extracted");
    for (const char* kept : kKeptFiles) {
      const fs::path from = program / kept;
      if (fs::exists(from)) fs::copy_file(from, staging / kept, fs::copy_options::overwrite_existing);
    }
    sync_tree(staging);
    sync_path(staging.parent_path());
    step("staged");
  } catch (...) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    throw;
  }
  // One rename: the folder's path holds the old version until here and the new one after.
  try {
    exchange_folders(program.string(), staging.string(), step);
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    throw std::runtime_error(std::string("프로그램 폴더를 바꿀 수 없습니다: ") + e.what());
  }
  sync_path(program.parent_path());
  step("exchanged");
  std::error_code ec;
  fs::remove_all(paths.old(), ec);
  fs::rename(staging, paths.old());
  sync_path(program.parent_path());
  step("renamed");
  const fs::path kept = dir_of(paths.old()) / fs::u8path(kOutputFolder);
  if (fs::exists(kept) && !fs::exists(program / fs::u8path(kOutputFolder))) fs::rename(kept, program / fs::u8path(kOutputFolder));
  step("moved");
  fs::remove_all(paths.old(), ec);
  step("cleaned");
}

}  // namespace plimora::updater
