#include "unicode/uchar.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

bool in_bmp(UChar32 c) { return c >= 0 && c < 0x10000 && !(c >= 0xD800 && c <= 0xDFFF); }

WORD ctype1(UChar32 c) {
  const wchar_t w = static_cast<wchar_t>(c);
  WORD type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &w, 1, &type)) return 0;
  return type;
}

UChar32 mapped(UChar32 c, DWORD how) {
  if (!in_bmp(c)) return c;
  const wchar_t in = static_cast<wchar_t>(c);
  wchar_t out[4] = {};
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, how, &in, 1, out, 4, nullptr, nullptr, 0);
  return n == 1 ? static_cast<UChar32>(out[0]) : c;
}

}  // namespace

int32_t u_getIntPropertyValue(UChar32 c, UProperty which) {
  if (which != UCHAR_NUMERIC_TYPE || !in_bmp(c)) return U_NT_NONE;
  if (ctype1(c) & C1_DIGIT) return U_NT_DECIMAL;
  // Other digits (superscripts, circled digits) fold to an ASCII digit.
  const wchar_t in = static_cast<wchar_t>(c);
  wchar_t out[4] = {};
  const int n = FoldStringW(MAP_FOLDDIGITS, &in, 1, out, 4);
  return n == 1 && out[0] >= L'0' && out[0] <= L'9' ? U_NT_DIGIT : U_NT_NONE;
}

UChar32 u_toupper(UChar32 c) { return mapped(c, LCMAP_UPPERCASE); }

UChar32 u_tolower(UChar32 c) { return mapped(c, LCMAP_LOWERCASE); }

UBool u_isUWhiteSpace(UChar32 c) { return in_bmp(c) && (ctype1(c) & C1_SPACE) ? 1 : 0; }
