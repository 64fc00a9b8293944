#include "hwp/bin_store.h"

#include "hwp/format_error.h"

namespace plimora::hwp {

namespace {
bool seek(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}
}  // namespace

BinStore::BinStore() : file_(std::tmpfile()) {
  if (!file_) throw FormatError("cannot make a temporary file for embedded data");
}

BinStore::~BinStore() { std::fclose(file_); }

BinStore::Span BinStore::append(const uint8_t* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Span span{end_, size};
  if (!seek(file_, end_) || (size > 0 && std::fwrite(data, 1, size, file_) != size) || std::fflush(file_) != 0)
    throw FormatError("cannot keep embedded data in the temporary file");
  end_ += size;
  return span;
}

std::vector<uint8_t> BinStore::read(const Span& span) const {
  std::vector<uint8_t> out(static_cast<std::size_t>(span.size));
  std::lock_guard<std::mutex> lock(mutex_);
  if (span.offset + span.size > end_ || !seek(file_, span.offset) ||
      (!out.empty() && std::fread(out.data(), 1, out.size(), file_) != out.size()))
    throw FormatError("cannot read embedded data back from the temporary file");
  return out;
}

}  // namespace plimora::hwp
