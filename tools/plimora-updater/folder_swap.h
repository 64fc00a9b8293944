// Exchanging the program folder with the staged new version so that a power cut at any moment
// leaves a whole version at the program folder's path, or one that finish_exchange completes.
// Linux: one renameat2(RENAME_EXCHANGE). Windows, whose file systems cannot exchange two folders:
// two MoveFileExW renames through "<parent>/.<name>.swap" (the previous version in between),
// and finish_exchange, run before the folder is used, completes an exchange they left half done.
#pragma once

#include <functional>
#include <string>

namespace plimora::updater {

// Where the previous version waits during a Windows exchange.
std::string swap_path(const std::string& program_dir);

// Afterwards `program_dir` holds what `staging` held and `staging` the previous version. `step`
// is called after each rename of a Windows exchange ("old-moved", "new-moved"). A failure throws
// std::runtime_error with both folders as they were.
void exchange_folders(const std::string& program_dir, const std::string& staging,
                      const std::function<void(const char*)>& step = {});

// Completes an exchange that a power cut stopped between its renames; true when there was one.
// Throws std::runtime_error when a rename fails.
bool finish_exchange(const std::string& program_dir, const std::string& staging);

}  // namespace plimora::updater
