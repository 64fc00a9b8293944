// The start-up check that the program's folder can hold files, with its location cache in the
// system temporary folder and the warning dialog for folders that refuse files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plimora {

inline constexpr char kLocationCacheName[] = "plim_location_test_cache.json";
inline constexpr char kFullTestFile[] = "plim_write_test.tmp";
inline constexpr char kQuickTestFile[] = "plim_quick_test.tmp";

struct WriteTestResult {
  bool success = false;
  std::string error;  // empty on success
};

// Writes, reads back and deletes plim_write_test.tmp in `path`.
WriteTestResult test_file_creation_optimized(const std::string& path);
// Writes and deletes plim_quick_test.tmp in `path`.
bool quick_write_test(const std::string& path);
// Writes the cache {"execution_path", "can_write"}; a failure is logged and ignored.
void update_cache(const std::string& cache_file, const std::string& folder, bool result);

// Where the program folder lies, when it lies in a folder that often refuses files.
struct FolderClass {
  bool matched = false;
  std::string type;  // "다운로드 폴더", "임시 폴더", ... when matched
};

// Candidate folders in the order they are tried. Empty TEMP/TMP values are skipped.
std::vector<std::string> windows_candidate_folders(const std::string& home, const std::string& temp,
                                                   const std::string& tmp);
std::vector<std::string> posix_candidate_folders(const std::string& home, const std::string& temp,
                                                 const std::string& tmp);
// The candidates of this system, from the home folder and the TEMP and TMP variables.
std::vector<std::string> system_candidate_folders();
// Folder type named after a candidate's name.
std::string folder_type_for(const std::string& candidate);
// The first candidate that equals `folder` or contains it (compared without letter case).
FolderClass classify_folder(const std::string& folder, const std::vector<std::string>& candidates,
                            char separator);

// The dialog's answer: true to run on, false to end the process.
using FolderWarning = std::function<bool(const std::string& folder, const std::string& error)>;

struct FolderCheckPlaces {
  std::string program_folder;
  std::string cache_file;
};
// The real places: the program folder and the cache in the system temporary folder.
FolderCheckPlaces default_folder_check_places();

// True to continue start-up, false to end the process.
bool check_system_folder_execution(const FolderCheckPlaces& places, const FolderWarning& warn);
bool check_system_folder_execution();

}  // namespace plimora
