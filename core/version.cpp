#include "core/version.h"

#include <filesystem>
#include <fstream>

#include "core/resource_path.h"

namespace plimora {

std::string folder_version(const std::string& dir) {
  std::ifstream in(std::filesystem::u8path(dir) / "VERSION");
  std::string v;
  if (in >> v) return v;
  return kVersion;
}

std::string running_version() { return folder_version(program_dir()); }

}  // namespace plimora
