// The resource folder: where the form, templates, images, the replacement file and the log live.
// Resolution order: set_resource_dir(), then the environment variable PLIMORA_RESOURCE_DIR,
// then the folder of the running program.
#pragma once

#include <string>

namespace plimora {

void set_resource_dir(const std::string& dir);
std::string resource_dir();
// The full path of a resource file (relative name joined to the resource folder).
std::string resource_path(const std::string& name);
// Folder of the running program.
std::string program_dir();

}  // namespace plimora
