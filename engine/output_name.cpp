#include "engine/output_name.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/ustring.h"

namespace plimora::engine {

namespace {

bool dropped(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;  // control characters
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFD) return true;
  switch (c) {
    case U'<': case U'>': case U':': case U'"': case U'/': case U'\\': case U'|': case U'?': case U'*':
      return true;
    default:
      return false;
  }
}

bool reserved(const ustring& stem) {
  // Windows reserves the device names whatever follows the first dot.
  ustring head = stem.substr(0, stem.find(U'.'));
  head = rstrip(head, U" ");
  std::string upper;
  for (char32_t c : head) {
    if (c > 0x7F) return false;
    upper += static_cast<char>(std::toupper(static_cast<int>(c)));
  }
  static const char* names[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (const char* n : names)
    if (upper == n) return true;
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '0' &&
      upper[3] <= '9')
    return true;
  return false;
}

ustring clean(const std::string& name, bool drop_extension) {
  ustring text = U(name);
  const auto sep = text.find_last_of(U"/\\");
  if (sep != npos) text = text.substr(sep + 1);
  if (drop_extension) {
    const auto dot = text.rfind(U'.');
    if (dot != npos && dot > 0) text = text.substr(0, dot);
  }
  ustring kept;
  for (char32_t c : text)
    if (!dropped(c)) kept += c;
  kept = strip(kept, U". \t");
  if (kept.size() > kMaxStemChars) kept = rstrip(kept.substr(0, kMaxStemChars), U". ");
  if (reserved(kept)) kept.clear();
  return kept;
}

}  // namespace

std::string output_stem(const std::string& 파일명, const std::string& fallback) {
  ustring stem = clean(파일명, true);
  if (stem.empty()) stem = clean(fallback, false);
  if (stem.empty()) stem = U"document";
  return S(stem);
}

bool lies_in_folder(const std::string& path, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path p = fs::absolute(fs::u8path(path)).lexically_normal();
  const fs::path f = fs::absolute(fs::u8path(folder)).lexically_normal();
  if (!p.has_filename() || p.filename() == "." || p.filename() == "..") return false;
  fs::path parent = p.parent_path();
  // "a/b/" and "a/b" name the same folder.
  auto trimmed = [](fs::path x) { return x.has_filename() ? x : x.parent_path(); };
  return trimmed(parent) == trimmed(f);
}

}  // namespace plimora::engine
