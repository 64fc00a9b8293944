// Installing a signed release over the program folder. The new version is unpacked beside the
// folder and the two are exchanged (folder_swap.h: one rename on Linux), so a crash at any
// moment leaves either the old or the new version whole at the folder's path; leftovers of an
// interrupted run are cleared by the next one.
#pragma once

#include <functional>
#include <string>

#include "app/install_paths.h"
#include "app/release_manifest.h"

namespace plimora::updater {

using release::InstallPaths;
using release::clear_leftovers;
using release::installed_version;

// The steps after which a test may cut the power (PLIMORA_UPDATER_STOP_AFTER=<step>).
inline constexpr const char* kSteps[] = {"signed", "downloaded", "extracted", "staged", "exchanged", "renamed", "moved",
                                         "cleaned"};

// Unpacks a .tar.gz into `dir` (created); only plain files and folders with relative names inside it.
// Throws std::runtime_error.
void extract_archive(const std::string& archive, const std::string& dir);

// Installs the verified archive of `manifest`: unpack, keep the settings and log, exchange, clean.
// `step` is called after each step by name. Throws std::runtime_error before the exchange with
// the old version untouched.
void install(const InstallPaths& paths, const release::Manifest& manifest, const std::string& archive,
             const std::function<void(const char*)>& step);

}  // namespace plimora::updater
