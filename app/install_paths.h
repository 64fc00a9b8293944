// Where an installation's update happens: the program folder and, beside it, the staging folder,
// the previous version's folder and the download. Shared by the updater and the client, which
// clears what an interrupted update left.
#pragma once

#include <string>

namespace plimora::release {

struct InstallPaths {
  std::string program_dir;       // the folder being replaced
  std::string staging() const;   // "<parent>/.<name>.new"
  std::string old() const;       // "<parent>/.<name>.old"
  std::string download() const;  // "<parent>/.<name>.download"
};

// The version of an installed folder (its VERSION file), or "0".
std::string installed_version(const std::string& dir);

// Clears what an interrupted update left: the staging folder and the download; an old folder
// (whose output folder it moves back first when the new version has none).
void clear_leftovers(const InstallPaths& paths);

// The folder of finished documents, kept across versions.
inline constexpr const char* kOutputFolder = "Plim완료";

}  // namespace plimora::release
