// The form holds every control the window and its subsystems address by name, with the class
// their code expects, and the page stack, tabs and menu entries in their places.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>

#include "app/help_links.h"
#include "app/window_class.h"

namespace plimora {
namespace {

QStringList numbered(const QString& stem, std::initializer_list<int> numbers) {
  QStringList names;
  for (int n : numbers) names << stem + QString::number(n);
  return names;
}

struct Expected {
  QStringList names;
  const char* class_name;
};

std::vector<Expected> expected_controls() {
  QStringList check_boxes;
  for (int n = 2; n <= 23; ++n) check_boxes << "checkBox_" + QString::number(n);
  check_boxes << "checkBox_autologin";
  QStringList help_labels;
  for (const auto& [name, article] : help_label_articles()) help_labels << QString::fromUtf8(name);
  return {
      {numbered("commandLinkButton_", {3,  4,  5,  6,  10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27,
                                       28, 30, 32, 33, 36, 38, 39, 40, 42, 43, 44, 45, 46, 47, 48, 50, 51, 52,
                                       53, 57, 58, 59, 60, 69, 71, 72}),
       "QCommandLinkButton"},
      {QStringList{"btn_4", "pushButton", "pushButton_2", "pushButton_3", "pushButton_4", "pushButton_7",
                   "pushButton_8", "pushButton_9", "pushButton_10", "pushButton_11", "pushButton_15", "pushButton_25",
                   "pushButton_26", "pushButton_27", "pushButton_banner", "pushButton_signup_code",
                   "pushButton_signup_create", "pushButton_recover_reset", "pushButton_open_output", "main1", "main3",
                   "main4", "main6", "main7"},
       "QPushButton"},
      {check_boxes, "QCheckBox"},
      {help_labels + QStringList{"label_2", "label_3", "label_17", "label_37", "label_44", "label_123", "label_loading",
                                 "label_start_status", "label_start_message", "label_login_status", "label_user",
                                 "label_account_id", "label_page", "label_working_animation", "label_outcome_image",
                                 "label_working_message", "label_working_status", "label_conversion_error",
                                 "label_column_notice", "label_signup_id_status", "label_signup_email_status",
                                 "label_signup_pw_mismatch", "label_signup_code", "label_signup_code_2",
                                 "label_signup_code_hint", "label_signup_message", "label_recover_result",
                                 "label_account_pw2_status", "label_account_message", "label_inquiry_heading",
                                 "label_inquiry_section", "label_inquiry_explain", "label_inquiry_name",
                                 "label_inquiry_email", "label_thumbnails", "label_about"},
       "QLabel"},
      {QStringList{"id", "pw", "lineEdit_5", "lineEdit_6", "lineEdit_11", "lineEdit_signup_id", "lineEdit_signup_email",
                   "lineEdit_signup_pw", "lineEdit_signup_pw2", "lineEdit_signup_code", "lineEdit_signup_held_code",
                   "lineEdit_recover_id", "lineEdit_recover_email", "lineEdit_recover_code", "lineEdit_recover_pw",
                   "lineEdit_recover_pw2", "lineEdit_account_pw", "lineEdit_account_newpw", "lineEdit_account_newpw2",
                   "lineEdit_account_email"},
       "QLineEdit"},
      {QStringList{"comboBox_3", "comboBox_4"}, "QComboBox"},
      {QStringList{"horizontalSlider", "horizontalSlider_2", "verticalSlider", "verticalSlider_2"}, "QSlider"},
      {QStringList{"tableWidget", "tableWidget_5", "tableWidget_6", "tableWidget_progress"}, "QTableWidget"},
      {QStringList{"listWidget"}, "QListWidget"},
      {QStringList{"tabWidget", "tabWidget_2"}, "QTabWidget"},
      {QStringList{"stackedWidget"}, "QStackedWidget"},
      {QStringList{"textBrowser_login_notice", "textBrowser_signup_notice", "textBrowser_main_notice"}, "QTextBrowser"},
      {QStringList{"textEdit_inquiry"}, "QTextEdit"},
  };
}

class FormTest : public ::testing::Test {
 protected:
  WindowClass window;
};

TEST_F(FormTest, EveryNamedControlExistsWithItsClass) {
  ASSERT_TRUE(window.initialized());
  for (const Expected& group : expected_controls()) {
    for (const QString& name : group.names) {
      QList<QWidget*> found = window.findChildren<QWidget*>(name);
      ASSERT_EQ(found.size(), 1) << name.toStdString() << " should exist exactly once";
      EXPECT_TRUE(found.front()->inherits(group.class_name))
          << name.toStdString() << " is a " << found.front()->metaObject()->className() << ", expected "
          << group.class_name;
      if (QByteArray(group.class_name) == "QPushButton") {
        EXPECT_STREQ(found.front()->metaObject()->className(), "QPushButton") << name.toStdString();
      }
    }
  }
}

TEST_F(FormTest, EveryMenuEntryExists) {
  const QStringList entries{"home",     "pdf",        "hwp",      "end",        "actionkelo", "test",
                            "actions",  "updata",     "actiondjq", "actiongk",  "actionhwp",  "actionhwpa",
                            "actionqlalfqjsgh", "actionan", "actiondf", "actionh", "actionh_2", "actionh_3",
                            "actionasd", "actionkelo_2", "actiontds", "actionfw", "actionada"};
  const QList<QAction*> in_menus = window.menuBar()->findChildren<QAction*>();
  for (const QString& name : entries) {
    QAction* a = window.action(name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    EXPECT_FALSE(a->text().isEmpty()) << name.toStdString();
    EXPECT_FALSE(a->associatedWidgets().isEmpty()) << name.toStdString() << " is in no menu";
  }
}

TEST_F(FormTest, PagesAndTabsAreWhereTheCodeExpectsThem) {
  QStackedWidget* stack = window.page_stack();
  ASSERT_EQ(stack->count(), kPageCount);
  const std::pair<Page, const char*> pages[] = {
      {Page::Main, "textBrowser_main_notice"}, {Page::Pdf, "tableWidget_5"},      {Page::Job, "tableWidget"},
      {Page::Working, "tableWidget_progress"}, {Page::Account, "pushButton_25"},  {Page::Inquiry, "pushButton_27"},
      {Page::Start, "label_loading"},          {Page::SignIn, "btn_4"},           {Page::SignUp, "pushButton_signup_create"},
      {Page::Recovery, "pushButton_26"}};
  for (const auto& [page, control] : pages) {
    QWidget* w = window.widget(control);
    ASSERT_NE(w, nullptr) << control;
    EXPECT_TRUE(stack->widget(static_cast<int>(page))->isAncestorOf(w)) << control << " is on the wrong page";
  }
  EXPECT_EQ(window.main_tabs()->count(), 2);
  EXPECT_EQ(window.settings_tabs()->count(), 3);
  EXPECT_TRUE(window.main_tabs()->widget(0)->isAncestorOf(stack));
  EXPECT_TRUE(window.widget("page_pdf")->isAncestorOf(window.widget("checkBox_20")));
}

TEST_F(FormTest, TablesHaveTheirColumns) {
  auto headers = [this](const char* name) {
    QStringList h;
    auto* t = window.widget<QTableWidget>(name);
    for (int c = 0; t && c < t->columnCount(); ++c) h << t->horizontalHeaderItem(c)->text();
    return h;
  };
  EXPECT_EQ(headers("tableWidget_5"), (QStringList{"상태", "파일명", "PDF 단", "페이지"}));
  EXPECT_EQ(headers("tableWidget"),
            (QStringList{"종류", "파일명", "단", "페이지", "작업용량", "작업id", "작업", "삭제"}));
  EXPECT_EQ(headers("tableWidget_progress"), (QStringList{"상태", "파일명", "작업진행"}));
  EXPECT_EQ(window.widget<QTableWidget>("tableWidget_6")->columnCount(), 2);
}

TEST_F(FormTest, SettingsControlsStartInTheirDefaultState) {
  // Field defaults of the settings string; the sub-options of unchecked options start hidden.
  const std::pair<const char*, bool> checks[] = {
      {"checkBox_2", false},  {"checkBox_4", true},   {"checkBox_5", true},   {"checkBox_3", false},
      {"checkBox_8", true},   {"checkBox_9", true},   {"checkBox_11", false}, {"checkBox_6", false},
      {"checkBox_7", false},  {"checkBox_12", false}, {"checkBox_10", true},  {"checkBox_14", true},
      {"checkBox_15", false}, {"checkBox_16", false}, {"checkBox_13", false}, {"checkBox_17", false},
      {"checkBox_19", false}, {"checkBox_18", true},  {"checkBox_20", false}, {"checkBox_21", false},
      {"checkBox_22", true},  {"checkBox_23", true}};
  for (const auto& [name, checked] : checks) EXPECT_EQ(window.widget<QCheckBox>(name)->isChecked(), checked) << name;
  for (const char* hidden : {"checkBox_6", "checkBox_7", "label_99", "label_100", "checkBox_21", "horizontalSlider",
                             "label_44", "lineEdit_11", "listWidget", "tableWidget_6", "tableWidget_5"})
    EXPECT_TRUE(window.widget(hidden)->isHidden()) << hidden;
  EXPECT_EQ(window.widget<QSlider>("verticalSlider")->value(), 2);
  EXPECT_EQ(window.widget<QSlider>("verticalSlider_2")->value(), 2);
  EXPECT_EQ(window.widget<QSlider>("horizontalSlider_2")->value(), 10);
  EXPECT_EQ(window.widget<QSlider>("horizontalSlider")->value(), 300);
  EXPECT_EQ(window.widget<QComboBox>("comboBox_3")->currentText(), "HYhwpEQ");
  EXPECT_EQ(window.widget<QComboBox>("comboBox_4")->currentText(), "[문서기준]");
  EXPECT_EQ(window.widget<QComboBox>("comboBox_4")->count(), 3);
  EXPECT_TRUE(window.widget<QPushButton>("pushButton_9")->isChecked());
  EXPECT_EQ(window.widget<QLineEdit>("lineEdit_11")->text(), "2");
  EXPECT_EQ(window.widget<QLabel>("label_17")->text(), "작업할 한글 단 선택 : 2단");
}

TEST_F(FormTest, AboutTextNamesTheFormatDocuments) {
  EXPECT_TRUE(window.widget<QLabel>("label_about")->text().contains(
      "본 제품은 한글과컴퓨터의 한글 문서 파일(.hwp) 공개 문서를 참고하여 개발하였습니다."));
}

}  // namespace
}  // namespace plimora
