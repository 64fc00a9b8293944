// The version check after each sign-in and from the menu, the updater's download and start, the
// failure dialog, and the run after an update ("up"): the version page and the leftovers.
// The updater is started only when the signed release manifest verifies with the release key
// (setting UPDATE_PUBLIC_KEY), names a version newer than this one, and the updater's size and
// SHA-256 match it.
#pragma once

#include <QString>
#include <functional>
#include <string>

namespace plimora {

class WindowClass;

struct UpdateServices {
  // Ends the process at once (the updater takes over, or the back end cannot be reached).
  std::function<void(int)> end_process;
  // Starts the updater; empty on success, else the reason.
  std::function<std::string(const std::string& program, const std::string& dir)> start_updater;
};
UpdateServices& update_services();

// The updater's files in the program folder: the updater, its download and the previous one.
std::string updater_path();
std::string updater_tmp_path();
std::string updater_bak_path();

// This installation's version: the program folder's VERSION file (written by the release), else
// the build's own.
std::string program_version();

void verck(WindowClass& window, bool asked);
// Fetches, verifies and starts the updater; returns only when that failed (the reason is logged).
void download_updater(WindowClass& window);
void show_update_failure_message(WindowClass& window, const QString& details);

// Registers the version check as the sign-in hook and the "verck" handler.
void register_update_check();

}  // namespace plimora
