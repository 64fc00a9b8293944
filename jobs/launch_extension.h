// The job page's converting side in the main window: the conversion settings, the modes and
// the launcher with its working page, attached to the window's construction and sign-in steps.
#pragma once

#include <functional>
#include <memory>

#include "app/window_extension.h"
#include "jobs/app_modes.h"
#include "jobs/conversion_launcher.h"
#include "jobs/settings_controls.h"

namespace plimora::jobs {

class LaunchExtension : public WindowExtension {
 public:
  // `services` builds the launcher's services for a window (the real ones by default).
  explicit LaunchExtension(std::function<LaunchServices(WindowClass&)> services = default_launch_services);
  ~LaunchExtension() override;

  void setup_mode_toggle(WindowClass& window) override;
  void update_tab_settings(WindowClass& window) override;
  void loginseting(WindowClass& window, bool first_time) override;

  SettingsControls* settings() const { return settings_.get(); }
  AppModes* modes() const { return modes_.get(); }
  ConversionLauncher* launcher() const { return launcher_.get(); }

  // The extension of a window, when it has one.
  static LaunchExtension* of(const WindowClass& window);

 private:
  void ensure(WindowClass& window);

  std::function<LaunchServices(WindowClass&)> make_services_;
  std::unique_ptr<SettingsControls> settings_;
  std::unique_ptr<AppModes> modes_;
  std::unique_ptr<ConversionLauncher> launcher_;
};

// Registers the extension for every main window built afterwards.
void register_launch_extension(std::function<LaunchServices(WindowClass&)> services = default_launch_services);

}  // namespace plimora::jobs
