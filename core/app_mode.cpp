#include "core/app_mode.h"

namespace plimora {

namespace {
// -1: no pin on this thread; 0 normal; 1 lite.
thread_local int pinned = -1;
}  // namespace

AppModeFlag is_lite_mode;

bool AppModeFlag::load() const { return pinned >= 0 ? pinned == 1 : value_.load(); }

ModePin::ModePin(bool lite) : previous_(pinned) { pinned = lite ? 1 : 0; }

ModePin::~ModePin() { pinned = previous_; }

}  // namespace plimora
