// The resource folder: where the form, templates, images, the replacement file and the log live.
// Resolution order: set_resource_dir(), then the environment variable PLIMORA_RESOURCE_DIR,
// then ../share/plimora beside the running program when it is there (an installed program in
// /usr/bin), then the folder of the running program (build/bin).
#pragma once

#include <string>

namespace plimora {

void set_resource_dir(const std::string& dir);
std::string resource_dir();
// The full path of a resource file (relative name joined to the resource folder).
std::string resource_path(const std::string& name);
// Folder of the running program.
std::string program_dir();
// True when the running program is installed: ../share/plimora lies beside its folder.
bool installed_layout();
// The folder that holds the output folder Plim완료 and that the start-up folder check tests: the
// user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents) when installed,
// the folder of the running program otherwise.
std::string work_dir();
// The log file Zibapp.log: in the user's state folder ($XDG_STATE_HOME/plimora, by default
// ~/.local/state/plimora) when installed, in the resource folder otherwise.
std::string log_file_path();

}  // namespace plimora
