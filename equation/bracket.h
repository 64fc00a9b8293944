// The one delimiter matcher of the engine.
#pragma once

#include <cstddef>

#include "core/ustring.h"

namespace plimora::equation {

// One past the start of the closing token that balances the first `open` at or after
// `start`; the text's length when there is none. A negative `start` counts from the end.
// Occurrences of both tokens may overlap; a closer between `start` and the first opener
// is never consumed and blocks the match (the result is then one past the last closer).
// Runs in time proportional to the span it walks, whatever the nesting depth.
std::size_t 괄호(ustring_view text, ustring_view open, ustring_view close, long long start);

// 괄호 together with whether the walk came back to depth 0. `found` is what callers
// test: a result short of the text's length, or a group that closes at its very end
// (which the bare position cannot tell apart from no match at all).
struct BracketMatch {
  std::size_t end = 0;
  bool balanced = false;
  bool found = false;
};
BracketMatch match_bracket(ustring_view text, ustring_view open, ustring_view close,
                           long long start);

}  // namespace plimora::equation
