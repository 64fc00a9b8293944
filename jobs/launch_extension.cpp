#include "jobs/launch_extension.h"

#include <QAbstractButton>
#include <QLabel>

#include "accounts/session.h"
#include "accounts/sign_in_hooks.h"
#include "app/window_class.h"
#include "automation/make_automation.h"
#include "core/log.h"
#include "jobs/conversion_start.h"

namespace plimora::jobs {

LaunchExtension::LaunchExtension(std::function<LaunchServices(WindowClass&)> services)
    : make_services_(std::move(services)) {}

// The launcher goes first: its running workers report into the settings and the page.
LaunchExtension::~LaunchExtension() {
  launcher_.reset();
  modes_.reset();
  settings_.reset();
}

LaunchExtension* LaunchExtension::of(const WindowClass& window) {
  for (const auto& e : window.extensions())
    if (auto* mine = dynamic_cast<LaunchExtension*>(e.get())) return mine;
  return nullptr;
}

void LaunchExtension::ensure(WindowClass& window) {
  if (launcher_) return;
  LaunchServices services = make_services_(window);
  settings_ = std::make_unique<SettingsControls>(window, services.query);
  modes_ = std::make_unique<AppModes>(window, services.query);
  modes_->reload_job_list = services.reload_job_list;
  launcher_ = std::make_unique<ConversionLauncher>(window, *settings_, std::move(services));
  ConversionLauncher* launcher = launcher_.get();
  window.set_handler("workingg", [launcher] { launcher->workingg(0); });
  window.set_handler("hwwin", [launcher] { launcher->hwwin(); });
  window.set_handler("hwps", [launcher] { launcher->hwps(); });
  SettingsControls* settings = settings_.get();
  // Sign-in hands the user's stored string over before the post-sign-in setup.
  window.set_handler("apply_settings", [settings] { settings->loginset(session().설정); });
}

void LaunchExtension::setup_mode_toggle(WindowClass& window) {
  ensure(window);
  modes_->setup_mode_toggle();
}

void LaunchExtension::update_tab_settings(WindowClass& window) {
  ensure(window);
  modes_->update_tab_settings();
}

void LaunchExtension::loginseting(WindowClass& window, bool first_time) {
  ensure(window);
  // The form the user's documents are saved in, as the sign-in row holds it.
  settings_->apply_document_form(session().저장형식);
  // 1. The stored mode (its answer arrives later and reloads the list when the mode changed).
  modes_->load_user_mode();
  // 3. The word processor's file-path module.
  automation::register_file_path_module();
  if (first_time) {
    settings_->wire();
    if (auto* start = window.widget<QAbstractButton>("pushButton_7"))
      QObject::connect(start, &QAbstractButton::clicked, launcher_.get(), [l = launcher_.get()] { l->hwps(); });
  }
  // 8-10. Slider labels, dependent options, the user id on the account page.
  settings_->fontzz();
  settings_->dpich();
  settings_->apply_visibility();
  if (auto* id = window.widget<QLabel>("label_account_id")) id->setText(QString::fromStdString(session().id));
  modes_->update_button_texts();
}

void register_launch_extension(std::function<LaunchServices(WindowClass&)> services) {
  register_window_extension([services] { return std::make_unique<LaunchExtension>(services); });
  // A finished recognition with automatic start ticked starts its document job here.
  start_conversion_hook() = [](WindowClass& window) {
    if (LaunchExtension* e = LaunchExtension::of(window); e && e->launcher()) e->launcher()->start_selected();
  };
  worker_stop_hook("hwp") = [](WindowClass& window) {
    if (LaunchExtension* e = LaunchExtension::of(window); e && e->launcher()) e->launcher()->stop_workers(2000);
  };
}

}  // namespace plimora::jobs
