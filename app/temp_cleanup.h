// Clean-ups of leftovers from earlier runs: old per-job image folders in the temporary folder,
// and files the updater replaces.
#pragma once

#include <chrono>
#include <string>

namespace plimora {

inline constexpr char kImageFolderPrefix[] = "plimora_images_";
inline constexpr std::chrono::seconds kImageFolderMaxAge{86400};

// Deletes folders in `temp_dir` named plimora_images_* last modified more than `max_age` ago.
// Returns how many were deleted.
int cleanup_old_image_folders(const std::string& temp_dir, std::chrono::seconds max_age = kImageFolderMaxAge);
// Runs the clean-up of the system temporary folder on a detached thread after a 2-second pause.
void start_image_folder_cleanup_thread();

// Deletes `path` while it exists, at most six times. A failed deletion throws.
void remove_file_if_exists(const std::string& path);

}  // namespace plimora
