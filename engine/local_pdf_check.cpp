#include "engine/local_pdf_check.h"

#include <filesystem>
#include <system_error>

namespace plimora::engine {

std::string local_pdf_refusal(const std::string& path) {
  if (path.empty()) return "경로가 없음";
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  // \\host\share, //host/share, \\?\..., \\.\device, \??\...
  if (path.size() >= 2 && sep(path[0]) && sep(path[1])) return "네트워크 또는 장치 경로: " + path;
  if (path.rfind("\\??\\", 0) == 0) return "장치 경로: " + path;
  for (unsigned char c : path)
    if (c < 0x20) return "제어 문자가 있는 경로";
  if (path.find("://") != std::string::npos || path.rfind("file:", 0) == 0) return "주소는 경로가 아님: " + path;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(std::filesystem::u8path(path), ec);
  if (ec || !std::filesystem::exists(status)) return "파일이 없음: " + path;
  if (!std::filesystem::is_regular_file(status)) return "일반 파일이 아님: " + path;
  return {};
}

}  // namespace plimora::engine
