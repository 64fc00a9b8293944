// The layout of the five answer choices (1) to (5) at the end of a problem.
#pragma once

#include <functional>

#include "core/ustring.h"

namespace plimora::engine {

// Labels inside mathematics (after an odd number of "$", or an odd total of "\[" and "\]")
// become "( 1 )" to "( 5 )"; the others stay.
ustring classify_choice_labels(ustring_view text);

// Position of the "(1)" that starts a choice set: (5), then the last (4) before it, the last
// (3) before that, and so on. npos when the text holds no complete set.
std::size_t choice_set_start(ustring_view text);

// Deletes every "\p" from the text, repeating while one is left, at most 100 passes; when a
// 101st pass would be needed, `on_runaway` is called once and deleting stops.
ustring delete_soft_breaks(ustring text, const std::function<void()>& on_runaway);

// Choices side by side in the TAB layout.
ustring tab_layout(ustring tail);
// Choices stacked, one per soft break.
ustring stacked_layout(ustring tail);
// Layout with `oen` on: choice style and right shifts.
ustring oen_layout(ustring tail);

// The whole answer-choice step of a page block.
ustring lay_out_choices(ustring_view text, bool oen, const std::function<void()>& on_runaway);

}  // namespace plimora::engine
