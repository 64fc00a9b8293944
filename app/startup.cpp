#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/exit_request.h"
#include "app/folder_check.h"
#include "app/platform.h"
#include "app/qt_translation.h"
#include "app/window_class.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/version.h"
#include "service/config_secure.h"
#include "service/service_settings.h"

namespace plimora {

namespace fs = std::filesystem;

namespace {
std::string g_start_argument;
}  // namespace

const std::string& start_argument() { return g_start_argument; }
void set_start_argument(const std::string& argument) { g_start_argument = argument; }

void remove_automation_type_cache(const std::string& profile_dir) {
  const fs::path gen_py_path = fs::u8path(profile_dir) / "AppData" / "Local" / "temp" / "gen_py";
  try {
    if (fs::exists(gen_py_path)) fs::remove_all(gen_py_path);
  } catch (const std::exception& e) {
    log_error("Unexpected error removing directory " + gen_py_path.u8string() + ": " + e.what());
  }
}

void initialize_process(int argc, char** argv) {
  is_lite_mode = false;
  const fs::path plugins = fs::u8path(resource_dir()) / "plugins";
  if (fs::is_directory(plugins)) QCoreApplication::addLibraryPath(QString::fromStdString(plugins.u8string()));
  g_start_argument = argc > 1 ? argv[1] : "";
  log_open(log_file_path());  // writes "버전: ..." at WARNING
  set_service_settings(service_settings_from(config_secure::load_at_startup()));
#ifdef _WIN32
  try {
    const char* profile = std::getenv("USERPROFILE");
    if (!profile || !*profile) throw std::runtime_error("USERPROFILE is not set");
    remove_automation_type_cache(profile);
  } catch (const std::exception& e) {
    log_error(std::string("Error during gen_py cleanup setup: ") + e.what());
  }
#endif
}

void suppress_qt_warnings() {
  qputenv("QT_DEVICE_PIXEL_RATIO", "0");
  qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
  qputenv("QT_SCREEN_SCALE_FACTORS", "1");
  qputenv("QT_SCALE_FACTOR", "1");
}

int run_window(QApplication& app) {
  std::unique_ptr<WindowClass> window;
  // The window's own start-up error dialog may already have ended the program: then it is not
  // shown again, and the event loop never starts.
  auto show_window = [&window] {
    if (!exit_requested()) window->show();
  };
  try {
    std::unique_ptr<QSplashScreen> splash;
    const QString splash_path = QString::fromStdString(resource_path("lo투명.png"));
    QImage image;
    if (QFile::exists(splash_path) && image.load(splash_path)) {
      splash = std::make_unique<QSplashScreen>(QPixmap::fromImage(image), Qt::WindowStaysOnTopHint);
      splash->setAttribute(Qt::WA_TransparentForMouseEvents);
      splash->show();
      app.processEvents();
    }
    window = std::make_unique<WindowClass>();
    show_window();
    if (splash) {
      if (exit_requested())
        splash->close();
      else
        splash->finish(window.get());
    }
  } catch (const std::exception& splash_err) {
    log_error(std::string("Splash screen error: ") + splash_err.what());
    if (!window) {
      window = std::make_unique<WindowClass>();
      show_window();
    }
  }
  return run_event_loop(app);
}

int run_main(int argc, char** argv) {
  try {
    suppress_qt_warnings();
    QApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    QApplication::setFont(QFont("NanumGothic", 10));
    install_qt_korean();

    if (!check_system_folder_execution()) return 0;

    return run_window(app);
  } catch (const std::exception& e) {
    log_error(std::string("Main Error: ") + e.what());
    if (!platform().system_error_box("시작 오류", std::string("프로그램 시작 중 오류가 발생했습니다:\n") + e.what()))
      log_error(std::string("Fatal Error: ") + e.what());
    return 1;
  } catch (...) {
    log_error("Main Error: unknown error");
    if (!platform().system_error_box("시작 오류", "프로그램 시작 중 오류가 발생했습니다:\nunknown error"))
      log_error("Fatal Error: unknown error");
    return 1;
  }
}

}  // namespace plimora
