// Bringing the process up and down: process-wide values, the Qt environment, the folder check,
// the splash image, the main window, the event loop and the exit codes.
#pragma once

#include <string>

class QApplication;

namespace plimora {

// The first command-line argument, or empty; "up" means the updater started the program.
const std::string& start_argument();
// Replaces it (tests of the run after an update).
void set_start_argument(const std::string& argument);

// Process initialisation before the application object exists: mode, plug-in folder, start
// argument, log with its version line, service settings, the automation type cache.
void initialize_process(int argc, char** argv);

// Removes <profile>/AppData/Local/temp/gen_py with its contents when it exists.
void remove_automation_type_cache(const std::string& profile_dir);

// Sets the Qt scaling variables.
void suppress_qt_warnings();

// The splash image, the main window and the event loop; returns the exit code: the one asked for
// when the program was ended before or during the loop, the loop's result otherwise.
int run_window(QApplication& app);

// The whole sequence; returns the process exit code.
int run_main(int argc, char** argv);

}  // namespace plimora
