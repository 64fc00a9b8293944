#include "equation/bracket.h"

namespace plimora::equation {

BracketMatch match_bracket(ustring_view text, ustring_view open, ustring_view close,
                           long long start) {
  const std::size_t n = text.size();
  BracketMatch none{n, false, false};
  if (open.empty() || close.empty()) return none;
  if (start < 0) start += static_cast<long long>(n);
  if (start < 0) start = 0;
  const std::size_t s = static_cast<std::size_t>(start);
  if (s >= n) return none;

  std::size_t opener = text.find(open, s);
  if (opener == ustring_view::npos) return none;
  std::size_t closer = text.find(close, s);
  if (closer == ustring_view::npos) return none;
  const std::size_t last_closer = text.rfind(close);
  // A closer before the first opener is never consumed; no later closer can balance.
  if (closer < opener) return {last_closer + 1, false, last_closer + 1 != n};

  // Events in position order; at one position the opener counts first. Each pass moves
  // one of the two pointers forward, so the walk ends.
  std::size_t depth = 0;
  while (closer != ustring_view::npos) {
    if (opener != ustring_view::npos && opener <= closer) {
      ++depth;
      opener = text.find(open, opener + 1);
      continue;
    }
    --depth;
    if (depth == 0) return {closer + 1, true, true};
    closer = text.find(close, closer + 1);
  }
  return {last_closer + 1, false, last_closer + 1 != n};
}

std::size_t 괄호(ustring_view text, ustring_view open, ustring_view close, long long start) {
  return match_bracket(text, open, close, start).end;
}

}  // namespace plimora::equation
