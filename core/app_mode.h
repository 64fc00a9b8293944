// The process-wide application mode: normal (equation objects) or lite (mathematics as text).
// Written only on the GUI thread by the mode switch; read by the engine's workers.
#pragma once

#include <atomic>

namespace plimora {
extern std::atomic<bool> is_lite_mode;
}  // namespace plimora
