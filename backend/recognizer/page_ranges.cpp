#include "backend/recognizer/page_ranges.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace plimora::recognizer {

namespace {
bool parse_number(const std::string& s, long& out) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out = std::stol(s);
  return true;
}

std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  auto b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}
}  // namespace

PageSelection parse_page_ranges(const std::string& text, int page_count) {
  PageSelection sel;
  std::set<int> pages;
  auto fail = [&](const std::string& why) {
    sel.ok = false;
    sel.pages.clear();
    sel.error = "Bad page ranges: " + why;
    return sel;
  };
  if (trim(text).empty()) {
    for (int p = 1; p <= page_count; ++p) pages.insert(p);
  } else {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      std::string part = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      start = comma == std::string::npos ? text.size() + 1 : comma + 1;
      if (part.empty()) return fail("empty part in '" + text + "'");
      long a = 0, b = 0;
      std::size_t dash = part.find('-');
      if (dash == std::string::npos) {
        if (!parse_number(part, a)) return fail("'" + part + "' is not a page number");
        b = a;
      } else if (!parse_number(trim(part.substr(0, dash)), a) || !parse_number(trim(part.substr(dash + 1)), b)) {
        return fail("'" + part + "' is not a range");
      }
      if (a < 1 || b < a || b > page_count)
        return fail("'" + part + "' is outside 1-" + std::to_string(page_count));
      for (long p = a; p <= b; ++p) pages.insert(static_cast<int>(p));
    }
  }
  sel.ok = true;
  sel.pages.assign(pages.begin(), pages.end());
  return sel;
}

}  // namespace plimora::recognizer
