#include "core/unicode_class.h"

#include <unicode/uchar.h>

namespace plimora {

bool is_digit(char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  if (c < 0x80) return false;
  if (c >= 0x2460 && c <= 0x2473) return true;  // ① .. ⑳
  const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

bool is_circled_one_to_five(char32_t c) { return c >= 0x2460 && c <= 0x2464; }

bool is_cased(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  const auto cp = static_cast<UChar32>(c);
  return u_toupper(cp) != u_tolower(cp);
}

bool is_upper(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return is_cased(c) && u_toupper(cp) == cp;
}

bool is_lower(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return is_cased(c) && u_tolower(cp) == cp;
}

bool is_space(char32_t c) {
  if (c == U' ' || (c >= 0x09 && c <= 0x0D)) return true;
  if (c < 0x80) return false;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool all_digits(ustring_view text) {
  if (text.empty()) return false;
  for (char32_t c : text)
    if (!is_digit(c)) return false;
  return true;
}

ustring to_upper(ustring_view text) {
  ustring out(text);
  for (auto& c : out) c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  return out;
}

ustring to_lower(ustring_view text) {
  ustring out(text);
  for (auto& c : out) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return out;
}

}  // namespace plimora
