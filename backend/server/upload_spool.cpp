#include "backend/server/upload_spool.h"

#include <httplib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace plimora::backend {

namespace {
constexpr size_t kMaxOptionsBytes = 64u << 10;
}

UploadSpool::UploadSpool(std::string folder) {
  std::string base = folder.empty() ? std::filesystem::temp_directory_path().string() : std::move(folder);
  std::string pattern = base + "/plimora-upload-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error_ = std::string("cannot make a temporary file: ") + std::strerror(errno);
    local_fault_ = true;
    return;
  }
  path_ = name.data();
  out_ = ::fdopen(fd, "wb");
  if (!out_) {
    ::close(fd);
    error_ = "cannot open the temporary file";
    local_fault_ = true;
  }
}

UploadSpool::~UploadSpool() {
  if (out_) std::fclose(out_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool UploadSpool::read(const httplib::ContentReader& content) {
  if (!out_) return false;
  enum class Part { File, Options, Other } part = Part::Other;
  bool ok = content(
      [&](const httplib::MultipartFormData& header) {
        if (header.name == "file" && !has_file_) {
          part = Part::File;
          has_file_ = true;
          file_name_ = header.filename;
        } else if (header.name == "options_json") {
          part = Part::Options;
        } else {
          part = Part::Other;
        }
        return true;
      },
      [&](const char* data, size_t size) {
        if (part == Part::File) {
          if (std::fwrite(data, 1, size, out_) != size) {
            error_ = std::string("cannot write the upload: ") + std::strerror(errno);
            local_fault_ = true;
            return false;
          }
          file_bytes_ += static_cast<long long>(size);
        } else if (part == Part::Options) {
          if (options_.size() + size > kMaxOptionsBytes) {
            error_ = "options_json too large";
            return false;
          }
          options_.append(data, size);
        }
        return true;
      });
  if (std::fflush(out_) != 0 && error_.empty()) {
    error_ = std::string("cannot write the upload: ") + std::strerror(errno);
    local_fault_ = true;
  }
  if (!ok && error_.empty()) error_ = "the upload could not be read";
  return ok && error_.empty();
}

}  // namespace plimora::backend
