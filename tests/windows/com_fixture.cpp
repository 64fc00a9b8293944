#include "com_fixture.h"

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

}  // namespace plimora::wintest
