// How the subsystems attach their behaviour to the main window. Each subsystem registers a factory
// once at start-up; every window built afterwards creates one extension per factory and calls it
// at the matching step of its construction and of the post-sign-in setup.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDropEvent;

namespace plimora {

class WindowClass;

class WindowExtension {
 public:
  virtual ~WindowExtension() = default;
  // Construction, in the order the window runs them.
  virtual void setup_mode_toggle(WindowClass&) {}
  virtual void setup_registration_ui(WindowClass&) {}
  virtual void setup_pdf_upload_buttons(WindowClass&) {}
  virtual void load_initial_data_async(WindowClass&) {}
  virtual void setup_periodic_job_check(WindowClass&) {}
  // Mode appearance of the tabs, after every tab change and mode change.
  virtual void update_tab_settings(WindowClass&) {}
  // Post-sign-in steps of the subsystem; `first_time` is true once per window, for wiring.
  virtual void loginseting(WindowClass&, bool /*first_time*/) {}
  // Files dragged onto the window; true when the extension handled the event.
  virtual bool drag_enter(WindowClass&, QDragEnterEvent*) { return false; }
  virtual bool drop(WindowClass&, QDropEvent*) { return false; }
  // The error report of the start-up error dialog; returns once the attempt is over, true only
  // when the report was delivered.
  virtual bool send_error_report(WindowClass&, const std::string& /*body*/) { return false; }
};

using WindowExtensionFactory = std::function<std::unique_ptr<WindowExtension>()>;

void register_window_extension(WindowExtensionFactory factory);
std::vector<std::unique_ptr<WindowExtension>> make_window_extensions();
// Forget every registered factory (tests only).
void clear_window_extensions();

}  // namespace plimora
