#include "com_fixture.h"

#include <cstdio>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace plimora::wintest {

TempFile::TempFile(const std::string& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = utf8(temp) + name;
  DeleteFileW(wide(path_).c_str());
}

TempFile::~TempFile() { DeleteFileW(wide(path_).c_str()); }

bool TempFile::exists() const { return GetFileAttributesW(wide(path_).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string TempFile::content() const {
  std::string out;
  std::FILE* f = _wfopen(wide(path_).c_str(), L"rb");
  if (!f) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace plimora::wintest
