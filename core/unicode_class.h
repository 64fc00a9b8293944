// Character classes from the Unicode database (ICU).
#pragma once

#include "core/ustring.h"

namespace plimora {

// Numeric_Type Decimal or Digit (ASCII, full-width and other script digits, superscripts,
// ①..⑨), plus the circled numbers ① to ⑳.
bool is_digit(char32_t c);
// A circled ① to ⑤, which several composer rules treat apart.
bool is_circled_one_to_five(char32_t c);
// A character whose upper-case and lower-case forms differ (Hangul is not cased).
bool is_cased(char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);
// Unicode white space.
bool is_space(char32_t c);
bool is_ascii_digit(char32_t c);
bool is_ascii_letter(char32_t c);

// Every character a digit (false for the empty string).
bool all_digits(ustring_view text);
ustring to_upper(ustring_view text);
ustring to_lower(ustring_view text);

}  // namespace plimora
