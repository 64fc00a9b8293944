// Where mathematics sits in a marker text, so that the marker rules leave it alone.
#pragma once

#include <vector>

#include "core/ustring.h"

namespace plimora::engine {

// At i stands a LaTeX command whose name begins with "n" ("\neq", "\nabla", "\notin"…),
// which a "\n" break marker must never be taken for.
bool is_n_command_at(ustring_view text, std::size_t i);

// Every "\n" that is not the start of such a command, as "\p".
ustring soft_breaks(ustring_view text);

// "$" at i is escaped ("\$", a dollar sign) rather than a formula delimiter.
bool is_escaped_dollar(ustring_view text, std::size_t i);

// Display formulas written "$$…$$" as "\[…\]"; an unpaired "$$" stays as it is.
ustring display_dollars_as_brackets(ustring_view text);

// For every position, whether it lies inside mathematics: between unescaped "$" signs or
// between "\[" and "\]" (the delimiters count as inside).
std::vector<bool> inside_math(ustring_view text);

}  // namespace plimora::engine
