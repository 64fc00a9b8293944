// One QApplication for every test of this program, on the offscreen platform. No test may wait
// for a person: a message box that no test answers fails the test at once, naming the box, and
// so does any modal dialog that is shown for real.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include "app/message_box.h"

namespace {

std::string describe(const QWidget& w) {
  std::string out = "\"" + w.windowTitle().toStdString() + "\"";
  if (const auto* box = qobject_cast<const QMessageBox*>(&w)) out += ": " + box->text().toStdString();
  return out;
}

// Closes any modal dialog as soon as it shows, failing the running test.
class ModalGuard : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isModal()) {
        ADD_FAILURE() << "a modal dialog opened for real: " << describe(*dialog);
        QTimer::singleShot(0, dialog, &QDialog::reject);
      }
    }
    return false;
  }
};

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    guard_ = new ModalGuard;
    app_->installEventFilter(guard_);
    plimora::set_message_box_runner([](QMessageBox& box) {
      ADD_FAILURE() << "a message box no test answers would open: " << describe(box);
    });
  }
  void TearDown() override {
    plimora::set_message_box_runner({});
    delete guard_;
    guard_ = nullptr;
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
  ModalGuard* guard_ = nullptr;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
