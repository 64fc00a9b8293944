#include "app/install_paths.h"

#include <filesystem>
#include <fstream>

namespace plimora::release {

namespace fs = std::filesystem;

namespace {
fs::path beside(const std::string& program_dir, const char* suffix) {
  const fs::path p = fs::u8path(program_dir);
  return p.parent_path() / ("." + p.filename().string() + suffix);
}
}  // namespace

std::string InstallPaths::staging() const { return beside(program_dir, ".new").string(); }
std::string InstallPaths::old() const { return beside(program_dir, ".old").string(); }
std::string InstallPaths::download() const { return beside(program_dir, ".download").string(); }

std::string installed_version(const std::string& dir) {
  std::ifstream in(fs::u8path(dir) / "VERSION");
  std::string v;
  if (!(in >> v)) return "0";
  return v;
}

void clear_leftovers(const InstallPaths& paths) {
  std::error_code ec;
  const fs::path here = fs::u8path(paths.program_dir) / fs::u8path(kOutputFolder);
  // After the exchange the staging folder holds the previous version, documents included; the
  // staging of a new version never holds documents.
  for (const fs::path& folder : {fs::path(paths.staging()), fs::path(paths.old())}) {
    if (!fs::exists(folder, ec)) continue;
    const fs::path kept = folder / fs::u8path(kOutputFolder);
    if (fs::exists(kept, ec) && !fs::exists(here, ec)) fs::rename(kept, here, ec);
    fs::remove_all(folder, ec);
  }
  fs::remove(paths.download(), ec);
  fs::remove(paths.download() + ".signed", ec);
}

}  // namespace plimora::release
