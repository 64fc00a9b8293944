// The one place that chooses the word processor: the installed one through its COM object on
// Windows, our document model everywhere else. Callers get an HwpAutomation and never learn
// which one it is.
#pragma once

#include <memory>
#include <string>

#include "automation/hwp_automation.h"

namespace plimora::automation {

// A new automation object for one job, on the calling thread (on Windows COM must already be
// initialised there). HwpError when the word processor cannot be started.
std::unique_ptr<HwpAutomation> make_automation();

// Result characters the chosen word processor types per second, for the launcher's estimate.
double typing_rate_characters_per_second();

// The file-path security module's file in the program's install folder.
inline constexpr char kFilePathCheckerFile[] = "FilePathCheckerModuleExample.dll";

// At sign-in: registers the file-path security module of the program's own folder with the word
// processor (Windows), or does nothing where there is no such module. Returns false when it could
// not be registered; a missing module file is logged, naming the folder where it was looked for,
// and one the folder's checks refuse (module_location.h) is logged with the reason.
bool register_file_path_module();

}  // namespace plimora::automation
