// Code-point strings and the string operations the text algorithms use.
// Every position and length counts code points, never bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plimora {

using ustring = std::u32string;
using ustring_view = std::u32string_view;

inline constexpr std::size_t npos = ustring::npos;

// UTF-8 to code points. Malformed or overlong sequences, surrogates and values past
// U+10FFFF each become U+FFFD; never throws.
ustring from_utf8(std::string_view bytes);
// Code points to UTF-8. Invalid code points (surrogates, > U+10FFFF) are written as U+FFFD.
std::string to_utf8(ustring_view text);
// UTF-8 to UTF-16 (the documents' text), planes beyond the first as surrogate pairs; malformed
// input as from_utf8.
std::u16string to_utf16(std::string_view utf8);
// Code points to UTF-16 the same way; code points below U+10000 are kept as they are.
std::u16string to_utf16(ustring_view text);

// Shorthands used all over the engine.
inline ustring U(std::string_view utf8) { return from_utf8(utf8); }
inline std::string S(ustring_view text) { return to_utf8(text); }

// First occurrence of `what` at or after `from`; npos when absent (or `from` past the end).
std::size_t find_from(ustring_view text, ustring_view what, std::size_t from = 0);
bool contains(ustring_view text, ustring_view what);
bool starts_with(ustring_view text, ustring_view prefix);
bool ends_with(ustring_view text, ustring_view suffix);

// Every non-overlapping occurrence, scanning left to right; the scan resumes after each
// replacement, so replaced text is never searched again. An empty `from` changes nothing.
ustring replace_all(ustring_view text, ustring_view from, ustring_view to);
// The first occurrence only; an empty `from` changes nothing.
ustring replace_first(ustring_view text, ustring_view from, ustring_view to);
// Non-overlapping occurrences, left to right; 0 for an empty `what`.
std::size_t count(ustring_view text, ustring_view what);

// Split on every occurrence of `sep` (non-empty); n occurrences give n+1 parts.
std::vector<ustring> split(ustring_view text, ustring_view sep);
// Split on runs of white space, dropping empty parts (like a word split).
std::vector<ustring> split_whitespace(ustring_view text);
ustring join(const std::vector<ustring>& parts, ustring_view sep);

// Strip characters of `chars` from the ends; with no `chars`, Unicode white space.
ustring strip(ustring_view text);
ustring lstrip(ustring_view text);
ustring rstrip(ustring_view text);
ustring strip(ustring_view text, ustring_view chars);
ustring lstrip(ustring_view text, ustring_view chars);
ustring rstrip(ustring_view text, ustring_view chars);

// Slice [a, b) with clamping; negative bounds count from the end, as in F[a, b).
ustring slice(ustring_view text, long long a, long long b);
ustring slice_from(ustring_view text, long long a);

// Character at `i` (negative counts from the end); 0 when out of range.
char32_t char_at(ustring_view text, long long i);

}  // namespace plimora
