// Page selections: the first two bytes are the document's page count, the rest the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backend/recognizer/page_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1024) return 0;
  const int pages = (data[0] | (data[1] << 8));
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  auto s = plimora::recognizer::parse_page_ranges(text, pages);
  if (s.ok) {
    int last = 0;
    for (int p : s.pages) {
      if (p <= last || p > pages) __builtin_trap();  // ascending, without repeats, in the document
      last = p;
    }
  } else if (s.error.rfind("Bad page ranges", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
