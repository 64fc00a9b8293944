// The conversion worker's plain steps: the template and output names, the job counter,
// the collision-safe save, the save-location phase with its fallback folders, and the job's
// temporary picture folder. No threads and no signals here, so tests drive each step alone.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "automation/hwp_automation.h"
#include "engine/document_form.h"

namespace plimora::engine {

// Process-wide count of jobs that reached their save step.
extern std::atomic<int> 작업n;

// "{용지크기}_{h단}단_{용지방향}.hwp", e.g. "a4_2단_세로.hwp" (".hwpx" for the HWPX template).
std::string template_name(const std::string& 용지크기, int h단, const std::string& 용지방향,
                          DocumentForm form = DocumentForm::Hwp);

// stem + "_" + date + "_" + n + ".hwp" (".hwpx" for HWPX); stem is the file name without its
// last extension, cleaned to a plain base name (engine/output_name.h); `pdfid` stands in for an
// empty one.
std::string output_file_name(const std::string& 파일명, const std::string& date_yyyy_mm_dd, int n,
                             const std::string& pdfid = "", DocumentForm form = DocumentForm::Hwp);
// Today's local date as YYYY-MM-DD.
std::string today();

// Saves under `path` and checks that a file appeared (or its modification time increased);
// otherwise tries path_1 .. path_99, accepting only names that did not exist before.
// Returns the path saved, or nothing.
std::optional<std::string> safe_hwp_save(automation::HwpAutomation& hwp, const std::string& path);

// Where the save-location phase looks: the program folder, the desktop, the temporary folder.
struct WorkerFolders {
  std::string program_dir;
  std::string output_dir;  // the first folder tried; empty: `Plim완료` in the program folder
  std::string desktop_dir;
  std::string temp_dir;
  static WorkerFolders system();  // the running program's folder, ~/Desktop, the system temp
};

struct SaveLocation {
  std::optional<std::string> path;  // the reserved document, or none (typing goes on unsaved)
  std::string warning;              // the "경고" message for the user, empty when none
  bool failed = false;              // safe_hwp_save gave nothing in the program folder: the job fails
};

// Reserves the output file before typing: `Plim완료` in the program folder (after a write test),
// then on the desktop, then in the temporary folder, then no file.
// Every path saved lies directly inside the folder tried.
SaveLocation reserve_output(automation::HwpAutomation& hwp, const WorkerFolders& folders,
                            const std::string& 파일명, const std::string& date, const std::string& pdfid = "",
                            DocumentForm form = DocumentForm::Hwp);

// The job's picture folder, a new unique "plimora_images_*" under the temporary folder.
std::string make_image_folder(const std::string& temp_dir);
// Removes it with its contents; a failure is logged.
void remove_image_folder(const std::string& dir);

}  // namespace plimora::engine
