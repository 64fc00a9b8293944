// Where the word processor's file-path security module may be registered from: the module
// decides which files the word processor opens without asking, so only a copy in the program's
// install folder counts, and only while no one but the owner (or the system) can change it.
#pragma once

#include <string>

namespace plimora::automation {

// Empty when `module_path` may be registered; otherwise why not, for the log. Refused: a file
// that is missing, a link or not a regular file, one outside `install_dir`, and (POSIX) a file or
// folder owned by another user or writable by group or others, or under such a folder that is
// not sticky; (Windows) a folder the current user can add files to, or a module file the
// current user can open for writing.
std::string module_location_refusal(const std::string& module_path, const std::string& install_dir);

}  // namespace plimora::automation
