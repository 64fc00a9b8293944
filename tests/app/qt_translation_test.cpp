// Qt's standard buttons speak Korean like the rest of the window, and a missing translation
// leaves the window working with Qt's English texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/qt_translation.h"

namespace {

struct Installed {
  explicit Installed(QTranslator* t) : translator(t) {}
  ~Installed() {
    if (translator) QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  QTranslator* translator;
};

QString button_text(QMessageBox::StandardButton which) {
  QMessageBox box;
  box.setStandardButtons(which);
  return box.button(which)->text();
}

TEST(QtKorean, StandardButtonsAndDetailsAreInKorean) {
  const QString ok_before = button_text(QMessageBox::Ok);
  Installed korean(plimora::install_qt_korean());
  ASSERT_NE(korean.translator, nullptr) << "qtbase_ko.qm not found in "
                                        << plimora::qt_translation_folders().join(", ").toStdString();
  EXPECT_EQ(ok_before, "OK");
  const struct {
    QMessageBox::StandardButton button;
    const char* english;
  } cases[] = {{QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Yes, "&Yes"}};
  for (const auto& c : cases) {
    const QString text = button_text(c.button);
    EXPECT_NE(text, QString(c.english)) << c.english;
    EXPECT_TRUE(text.contains(QRegularExpression("[\\x{AC00}-\\x{D7A3}]"))) << text.toStdString();
  }
  QMessageBox box;
  box.setDetailedText("detail");
  bool details_in_korean = false;
  for (QAbstractButton* b : box.buttons())
    if (box.buttonRole(b) == QMessageBox::ActionRole)
      details_in_korean = b->text().contains(QRegularExpression("[\\x{AC00}-\\x{D7A3}]"));
  EXPECT_TRUE(details_in_korean);
}

TEST(QtKorean, NoTranslationFoundLeavesQtsOwnTexts) {
  QTemporaryDir empty;
  Installed none(plimora::install_qt_korean({empty.path()}));
  EXPECT_EQ(none.translator, nullptr);
  EXPECT_EQ(button_text(QMessageBox::Ok), "OK");
}

}  // namespace
