// Saves a picture of every page of the main window: plimora-screenshots <output folder>.
// The signed-in pages are shown as after a sign-in, with the menu bar; then the start-up dialogs,
// each under a caption strip with its window title (there is no window manager to draw one).
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "app/folder_warning.h"
#include "app/message_box.h"
#include "app/qt_translation.h"
#include "app/startup.h"
#include "app/window_class.h"
#include "core/command_line.h"
#include "core/log.h"
#include "core/resource_path.h"

using plimora::Page;

namespace {

// The dialog as it is drawn, under a caption strip holding its window title.
QImage with_caption(QWidget& dialog) {
  const QPixmap body = dialog.grab();
  const int caption = 30;
  QImage out(body.width(), body.height() + caption, QImage::Format_ARGB32);
  out.fill(QColor("#DADDE2"));
  QPainter p(&out);
  p.setFont(QApplication::font());
  p.setPen(QColor("#202020"));
  p.drawText(QRect(10, 0, body.width() - 20, caption), Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
  p.drawPixmap(0, caption, body);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = plimora::answer_help_or_version(argc, argv, "plimora-screenshots",
                                                  "usage: plimora-screenshots <output folder>\n"
                                                  "Saves a picture of every page of the window and of the start-up dialogs."))
    return *done;
  if (argc < 2) {
    std::fprintf(stderr, "usage: plimora-screenshots <output folder>\n");
    return 2;
  }
  plimora::suppress_qt_warnings();
  QApplication app(argc, argv);
  QApplication::setFont(QFont("NanumGothic", 10));
  plimora::install_qt_korean();
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  plimora::WindowClass window;
  window.show();
  const std::pair<Page, const char*> before_sign_in[] = {
      {Page::Start, "01-start"}, {Page::SignIn, "02-sign-in"}, {Page::SignUp, "03-sign-up"}, {Page::Recovery, "04-recovery"}};
  const std::pair<Page, const char*> after_sign_in[] = {
      {Page::Main, "05-main"},       {Page::Pdf, "06-pdf"},         {Page::Job, "07-job"},
      {Page::Working, "08-working"}, {Page::Account, "09-account"}, {Page::Inquiry, "10-inquiry"}};
  auto settle = [&app] {
    for (int i = 0; i < 5; ++i) {
      app.processEvents();
      QThread::msleep(60);
    }
  };
  int failures = 0;
  auto save = [&](const char* name) {
    settle();
    if (!window.grab().save(out + "/" + name + ".png")) ++failures;
  };
  for (const auto& [page, name] : before_sign_in) {
    window.show_page(page);
    save(name);
  }
  window.menuBar()->setVisible(true);
  window.loginseting();
  for (const auto& [page, name] : after_sign_in) {
    window.show_page(page);
    save(name);
  }
  for (int tab = 1; tab < window.settings_tabs()->count(); ++tab) {
    window.show_page(Page::Job);
    window.settings_tabs()->setCurrentIndex(tab);
    save(tab == 1 ? "07-job-tab2" : "07-job-tab3");
  }
  window.settings_tabs()->setCurrentIndex(0);
  window.main_tabs()->setCurrentIndex(1);
  save("11-guide");

  // Start-up dialogs: the folder warning, the notices after the desktop copy, and the error
  // dialog of a window that cannot be built (its box is taken from the box runner).
  auto save_dialog = [&](QWidget& dialog, const char* name) {
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    settle();
    if (!with_caption(dialog).save(out + "/" + name + ".png")) ++failures;
    dialog.hide();
  };
  save_dialog(*plimora::make_folder_warning_box("/home/kim/다운로드/Plimora", "권한 오류: Permission denied"),
              "12-folder-warning");
  save_dialog(*plimora::make_desktop_copy_done_box("/home/kim/Desktop/plimora"), "13-desktop-copy-done");
  save_dialog(*plimora::make_desktop_copy_failed_box("Permission denied"), "14-desktop-copy-failed");
  QTemporaryDir no_form;
  const std::string resources = plimora::resource_dir();
  plimora::set_resource_dir(no_form.path().toStdString());
  plimora::set_message_box_runner([&](QMessageBox& box) { save_dialog(box, "15-startup-error"); });
  { plimora::WindowClass broken; }
  plimora::set_message_box_runner({});
  plimora::set_resource_dir(resources);
  return failures == 0 ? 0 : 1;
}
