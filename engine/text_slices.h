// Small position helpers over code-point strings, clamped so that a position the bracket
// matcher gives for a missing closing token never reads past the text.
#pragma once

#include <string>

#include "core/ustring.h"

namespace plimora::engine {

// text[a, b) with both ends clamped to the text (never counting from the end).
inline ustring sub(ustring_view text, std::size_t a, std::size_t b = npos) {
  if (b > text.size()) b = text.size();
  if (a >= b) return {};
  return ustring(text.substr(a, b - a));
}

inline ustring after(ustring_view text, std::size_t a) { return sub(text, a); }

// replace_all in place; the text is left untouched (and not copied) when `from` is absent.
inline void replace_in_place(ustring& text, ustring_view from, ustring_view to) {
  if (from.empty() || text.find(from) == npos) return;
  text = replace_all(text, from, to);
}

// A whole number in the text (white space around it allowed); raises `Error` otherwise.
template <class Error>
long long whole_number(ustring_view raw, const std::string& what) {
  ustring t = strip(raw);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == U'-' || t[i] == U'+')) negative = t[i++] == U'-';
  if (i >= t.size()) throw Error(what + " is not a whole number: " + S(raw));
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < U'0' || t[i] > U'9') throw Error(what + " is not a whole number: " + S(raw));
    if (v > 100000000000LL) throw Error(what + " is too large: " + S(raw));
    v = v * 10 + static_cast<long long>(t[i] - U'0');
  }
  return negative ? -v : v;
}

}  // namespace plimora::engine
