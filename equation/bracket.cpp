#include "equation/bracket.h"

namespace plimora::equation {

std::size_t 괄호(ustring_view text, ustring_view open, ustring_view close, long long start) {
  const std::size_t n = text.size();
  if (open.empty() || close.empty()) return n;
  if (start < 0) start += static_cast<long long>(n);
  if (start < 0) start = 0;
  const std::size_t s = static_cast<std::size_t>(start);
  if (s >= n) return n;

  std::size_t opener = text.find(open, s);
  if (opener == ustring_view::npos) return n;
  std::size_t closer = text.find(close, s);
  if (closer == ustring_view::npos) return n;
  const std::size_t last_closer = text.rfind(close);
  // A closer before the first opener is never consumed; no later closer can balance.
  if (closer < opener) return last_closer + 1;

  // Walk the events in position order: at one position the opener counts first.
  std::size_t depth = 0;
  while (closer != ustring_view::npos) {
    if (opener != ustring_view::npos && opener <= closer) {
      ++depth;
      opener = text.find(open, opener + 1);
      continue;
    }
    // opener past this closer (or none left): consume the closer.
    --depth;
    if (depth == 0) return closer + 1;
    closer = text.find(close, closer + 1);
  }
  return last_closer + 1;
}

}  // namespace plimora::equation
