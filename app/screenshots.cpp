// Saves a picture of every page of the main window: plimora-screenshots <output folder>.
// The signed-in pages are shown as after a sign-in, with the menu bar.
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "app/startup.h"
#include "app/window_class.h"
#include "core/log.h"

using plimora::Page;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: plimora-screenshots <output folder>\n");
    return 2;
  }
  plimora::suppress_qt_warnings();
  QApplication app(argc, argv);
  QApplication::setFont(QFont("NanumGothic", 10));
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
  return failures == 0 ? 0 : 1;
}
