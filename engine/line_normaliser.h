// Normalisation of one recognised line: table and figure floats, the replacement step and
// full-width parentheses.
#pragma once

#include <functional>

#include "core/ustring.h"

namespace plimora::engine {

// Text in, text out: the replacement step of the equation tables (`수식np처리`).
using TextRewrite = std::function<ustring(const ustring&)>;

// "\begin{table}" ... "\end{table}" becomes the caption, a paragraph break and the content.
ustring unwrap_table_floats(ustring text);
// "\begin{figure}" ... "\end{figure}" becomes a picture link followed by its caption.
ustring unwrap_figures(ustring text);
// "（" and "）" become " (" and ") ".
ustring replace_fullwidth_parentheses(ustring_view text);

// The four steps in order, for a line of a page job.
ustring normalise_line(ustring text, const TextRewrite& np);

}  // namespace plimora::engine
