// A multipart PDF upload read as it arrives: the part "file" goes straight into a temporary file
// (removed with the spool), "options_json" into memory (at most 64 KiB); other parts are skipped.
#pragma once

#include <cstdio>
#include <string>

namespace httplib {
class ContentReader;
}

namespace plimora::backend {

class UploadSpool {
 public:
  // The temporary file is made in `folder` (the system's temporary folder when empty).
  explicit UploadSpool(std::string folder = "");
  ~UploadSpool();
  UploadSpool(const UploadSpool&) = delete;
  UploadSpool& operator=(const UploadSpool&) = delete;

  // Reads the whole body; false with `error()` set when it could not be read or written.
  bool read(const httplib::ContentReader& content);

  bool has_file() const { return has_file_; }
  const std::string& path() const { return path_; }
  const std::string& file_name() const { return file_name_; }
  const std::string& options_json() const { return options_; }
  long long file_bytes() const { return file_bytes_; }
  const std::string& error() const { return error_; }
  // The failure was ours (the temporary file), not the request's.
  bool local_fault() const { return local_fault_; }

 private:
  std::string path_;
  std::FILE* out_ = nullptr;
  bool has_file_ = false, local_fault_ = false;
  std::string file_name_, options_, error_;
  long long file_bytes_ = 0;
};

}  // namespace plimora::backend
