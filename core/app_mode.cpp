#include "core/app_mode.h"

namespace plimora {
std::atomic<bool> is_lite_mode{false};
}  // namespace plimora
