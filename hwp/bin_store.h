// Embedded bytes (pictures) kept in an unnamed temporary file instead of memory: each item is
// appended once and read back when the writer writes its stream, so a long document does not
// hold every picture in memory until it is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace plimora::hwp {

class BinStore {
 public:
  struct Span {
    uint64_t offset = 0;
    uint64_t size = 0;
  };

  // Throws FormatError when no temporary file can be made.
  BinStore();
  ~BinStore();
  BinStore(const BinStore&) = delete;
  BinStore& operator=(const BinStore&) = delete;

  // Throws FormatError when the bytes cannot be written.
  Span append(const uint8_t* data, std::size_t size);
  // The bytes of a span; safe from several threads. Throws FormatError when they cannot be read.
  std::vector<uint8_t> read(const Span& span) const;

 private:
  std::FILE* file_ = nullptr;
  mutable std::mutex mutex_;
  uint64_t end_ = 0;
};

}  // namespace plimora::hwp
