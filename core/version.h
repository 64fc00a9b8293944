#pragma once

namespace plimora {
// The program's version, shown in the title, logged at start and compared by the updater.
inline constexpr const char* kVersion = "25-11-18-1";
}  // namespace plimora
