// Check-only stand-in for the part of ICU's <unicode/uchar.h> that core/unicode_class.cpp
// calls. Debian has no MinGW build of ICU, so the Windows check answers these calls with
// Windows' own NLS functions (basic multilingual plane only). The product links the real ICU.
#pragma once

#include <cstdint>

typedef int32_t UChar32;
typedef int8_t UBool;

typedef enum UProperty { UCHAR_NUMERIC_TYPE = 0x1009 } UProperty;
typedef enum UNumericType { U_NT_NONE = 0, U_NT_DECIMAL = 1, U_NT_DIGIT = 2, U_NT_NUMERIC = 3 } UNumericType;

// Only UCHAR_NUMERIC_TYPE is answered (U_NT_DECIMAL, U_NT_DIGIT or U_NT_NONE).
int32_t u_getIntPropertyValue(UChar32 c, UProperty which);
UChar32 u_toupper(UChar32 c);
UChar32 u_tolower(UChar32 c);
UBool u_isUWhiteSpace(UChar32 c);
