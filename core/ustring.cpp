#include "core/ustring.h"

#include "core/unicode_class.h"

namespace plimora {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool valid_scalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }
}  // namespace

ustring from_utf8(std::string_view in) {
  ustring out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
      len = 2; cp = b & 0x1F; min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3; cp = b & 0x0F; min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4; cp = b & 0x07; min = 0x10000;
    } else {
      out.push_back(kReplacement);  // stray continuation or invalid lead byte
      ++i;
      continue;
    }
    int got = 1;
    while (got < len && i + got < n && (p[i + got] & 0xC0) == 0x80) {
      cp = (cp << 6) | (p[i + got] & 0x3F);
      ++got;
    }
    if (got < len) {  // truncated sequence: one replacement for the bytes taken
      out.push_back(kReplacement);
      i += got;
      continue;
    }
    out.push_back(cp < min || !valid_scalar(cp) ? kReplacement : cp);
    i += len;
  }
  return out;
}

std::string to_utf8(ustring_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (!valid_scalar(c)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view utf8) { return to_utf16(ustring_view(from_utf8(utf8))); }

std::u16string to_utf16(ustring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::size_t find_from(ustring_view text, ustring_view what, std::size_t from) {
  if (from > text.size()) return npos;
  return text.find(what, from);
}

bool contains(ustring_view text, ustring_view what) { return text.find(what) != npos; }

bool starts_with(ustring_view text, ustring_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(ustring_view text, ustring_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

ustring replace_all(ustring_view text, ustring_view from, ustring_view to) {
  if (from.empty()) return ustring(text);
  ustring out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

ustring replace_first(ustring_view text, ustring_view from, ustring_view to) {
  if (from.empty()) return ustring(text);
  std::size_t hit = text.find(from);
  if (hit == npos) return ustring(text);
  ustring out(text.substr(0, hit));
  out.append(to);
  out.append(text.substr(hit + from.size()));
  return out;
}

std::size_t count(ustring_view text, ustring_view what) {
  if (what.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

std::vector<ustring> split(ustring_view text, ustring_view sep) {
  std::vector<ustring> parts;
  if (sep.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(sep, pos);
    if (hit == npos) break;
    parts.emplace_back(text.substr(pos, hit - pos));
    pos = hit + sep.size();
  }
  parts.emplace_back(text.substr(pos));
  return parts;
}

std::vector<ustring> split_whitespace(ustring_view text) {
  std::vector<ustring> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) parts.emplace_back(text.substr(start, i - start));
  }
  return parts;
}

ustring join(const std::vector<ustring>& parts, ustring_view sep) {
  ustring out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

namespace {
template <typename Pred>
ustring strip_if(ustring_view text, bool left, bool right, Pred in_set) {
  std::size_t a = 0, b = text.size();
  if (left)
    while (a < b && in_set(text[a])) ++a;
  if (right)
    while (b > a && in_set(text[b - 1])) --b;
  return ustring(text.substr(a, b - a));
}
auto space_pred() {
  return [](char32_t c) { return is_space(c); };
}
auto set_pred(ustring_view chars) {
  return [chars](char32_t c) { return chars.find(c) != npos; };
}
}  // namespace

ustring strip(ustring_view t) { return strip_if(t, true, true, space_pred()); }
ustring lstrip(ustring_view t) { return strip_if(t, true, false, space_pred()); }
ustring rstrip(ustring_view t) { return strip_if(t, false, true, space_pred()); }
ustring strip(ustring_view t, ustring_view c) { return strip_if(t, true, true, set_pred(c)); }
ustring lstrip(ustring_view t, ustring_view c) { return strip_if(t, true, false, set_pred(c)); }
ustring rstrip(ustring_view t, ustring_view c) { return strip_if(t, false, true, set_pred(c)); }

namespace {
std::size_t clamp_index(ustring_view text, long long i) {
  const long long n = static_cast<long long>(text.size());
  if (i < 0) i += n;
  if (i < 0) i = 0;
  if (i > n) i = n;
  return static_cast<std::size_t>(i);
}
}  // namespace

ustring slice(ustring_view text, long long a, long long b) {
  std::size_t x = clamp_index(text, a), y = clamp_index(text, b);
  if (y <= x) return ustring();
  return ustring(text.substr(x, y - x));
}

ustring slice_from(ustring_view text, long long a) {
  return ustring(text.substr(clamp_index(text, a)));
}

char32_t char_at(ustring_view text, long long i) {
  const long long n = static_cast<long long>(text.size());
  if (i < 0) i += n;
  if (i < 0 || i >= n) return 0;
  return text[static_cast<std::size_t>(i)];
}

}  // namespace plimora
