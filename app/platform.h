// The few operating-system calls the shell needs, behind one small interface so that tests can
// watch them: opening folders and addresses, well-known folders, starting a program and the
// plain system error box that works without the GUI toolkit.
#pragma once

#include <memory>
#include <string>

namespace plimora {

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens a folder in the file manager (explorer on Windows). Empty result on success,
  // otherwise the failure text.
  virtual std::string open_folder(const std::string& path);
  // Opens an address in the default browser; false when nothing could open it.
  virtual bool open_url(const std::string& url);
  // Starts a program without waiting for it; empty on success, otherwise the failure text.
  virtual std::string start_program(const std::string& program, const std::string& working_dir);
  // A plain error box (MessageBoxW on Windows, standard error elsewhere); false when it failed.
  virtual bool system_error_box(const std::string& title, const std::string& text);

  virtual std::string home_dir();
  virtual std::string desktop_dir();  // home folder, then Desktop
  virtual std::string temp_dir();     // the system temporary folder
  virtual std::string program_dir();  // folder of the program's executable (the documents folder when installed)
  virtual std::string program_path(); // the executable itself
};

// The process-wide instance (the real one unless replaced).
Platform& platform();
// Replaces the instance, returning the previous one; for tests.
std::unique_ptr<Platform> set_platform(std::unique_ptr<Platform> replacement);

}  // namespace plimora
