// The warning shown when the program's folder refuses files: what it means, and the choice to
// run on, open the folder, or copy the program to the desktop.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

#include "app/folder_check.h"

namespace plimora {

enum class FolderChoice { None, Continue, OpenFolder, Desktop };

// The detail text for a folder of the given class.
std::string folder_warning_detail(const std::string& folder, const FolderClass& cls, const std::string& error);
// The dialog, not yet shown. Its buttons carry the object names "continue", "open_folder",
// "desktop" and "close" (hidden; the Escape button).
std::unique_ptr<QMessageBox> make_folder_warning_box(const std::string& folder, const std::string& error);
// The notices after the desktop copy, not yet shown: done (where the copy is) or failed (why).
std::unique_ptr<QMessageBox> make_desktop_copy_done_box(const std::string& desktop_exe_path);
std::unique_ptr<QMessageBox> make_desktop_copy_failed_box(const std::string& error);
// Which button ended the dialog; None when it was closed or escaped.
FolderChoice folder_choice(const QMessageBox& box);
// Carries out the choice: true to run on, false to end the process.
bool answer_folder_choice(FolderChoice choice, const std::string& folder);
// Logs, shows the dialog and answers.
bool show_system_folder_warning(const std::string& folder, const std::string& error);

}  // namespace plimora
