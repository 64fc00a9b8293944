#pragma once

#include <string>

namespace plimora {
// The build's version; `plimora --version` prints it.
inline constexpr const char* kVersion = "25-11-18-1";

// The version of a program folder: the first word of its VERSION file (written by a release),
// else the build's own.
std::string folder_version(const std::string& dir);
// The running program's version (its folder's), shown in the title and logged at start.
std::string running_version();
}  // namespace plimora
