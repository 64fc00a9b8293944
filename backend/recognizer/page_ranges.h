// Page selections such as "1-3,7" against a document of N pages.
#pragma once

#include <string>
#include <vector>

namespace plimora::recognizer {

struct PageSelection {
  bool ok = false;
  std::vector<int> pages;  // 1-based, ascending, without repeats
  std::string error;       // "Bad page ranges: ..." when not ok
};

// An empty text selects every page. Parts are "n" or "a-b" (1 <= a <= b <= N), joined by ",".
PageSelection parse_page_ranges(const std::string& text, int page_count);

}  // namespace plimora::recognizer
