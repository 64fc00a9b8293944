// The conversion settings on the real form: applying a stored string, the dependent options,
// the column buttons, the slider labels, the reset and what reaches the back end.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "tests/jobs/launch_fixture.h"

namespace plimora::launch_test {
namespace {

class SettingsTest : public LaunchFixture {
 protected:
  jobs::SettingsControls& s() { return *ext->settings(); }
  QCheckBox* box(const char* name) { return window->widget<QCheckBox>(name); }
  std::vector<std::string> stored() {
    s().finish_stores();
    std::lock_guard<std::mutex> lock(backend.m);
    return backend.settings;
  }
  std::string field(const std::string& text, int i) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ':')) parts.push_back(part);
    return i < static_cast<int>(parts.size()) ? parts[i] : "";
  }
};

TEST_F(SettingsTest, AShortStringSetsItsFieldsAndLeavesTheRest) {
  box("checkBox_3")->setChecked(true);  // field 3, not in the string
  window->widget<QLineEdit>("lineEdit_11")->setText("4");
  s().loginset("2:0:0");
  EXPECT_TRUE(box("checkBox_2")->isChecked());
  EXPECT_FALSE(box("checkBox_4")->isChecked());
  EXPECT_FALSE(box("checkBox_5")->isChecked());
  EXPECT_TRUE(box("checkBox_3")->isChecked());
  EXPECT_EQ(window->widget<QLineEdit>("lineEdit_11")->text(), "2");
  EXPECT_TRUE(stored().empty());  // applying stores nothing
}

TEST_F(SettingsTest, StoredFieldsReachTheirControls) {
  s().loginset("0:2:2:0:X:2:2:0:0:0:0:1:1:14:3:2:2:0:0:0:0:2:450:2:HancomEQN:2:2:2:2:2:[수식글꼴제외]");
  EXPECT_TRUE(window->widget<QPushButton>("pushButton_10")->isChecked());
  EXPECT_FALSE(window->widget<QPushButton>("pushButton_9")->isChecked());
  EXPECT_EQ(window->widget<QLabel>("label_17")->text(), "작업할 한글 단 선택 : 3단");
  EXPECT_EQ(window->widget<QLineEdit>("lineEdit_11")->text(), "3");
  EXPECT_EQ(window->widget<QSlider>("horizontalSlider_2")->value(), 14);
  EXPECT_EQ(window->widget<QLabel>("label_3")->text(), "14");
  EXPECT_EQ(window->widget<QLabel>("label_44")->text(), "450dpi");
  EXPECT_FALSE(window->widget<QSlider>("horizontalSlider")->isHidden());  // field 21 on
  EXPECT_EQ(window->widget<QComboBox>("comboBox_3")->currentText(), "HancomEQN");
  EXPECT_EQ(window->widget<QComboBox>("comboBox_4")->currentText(), "[수식글꼴제외]");
  const engine::JobOptions o = s().worker_options(false);
  EXPECT_EQ(o.용지크기, "a4");
  EXPECT_EQ(o.용지방향, "가로");
  EXPECT_EQ(o.h단, 3);
  EXPECT_EQ(o.fontz, 14);
  EXPECT_EQ(o.이해d, 450);
  EXPECT_EQ(o.수식글꼴, "HancomEQN");
  EXPECT_EQ(o.rm, std::optional<std::string>("[수식글꼴제외]"));
  EXPECT_FALSE(s().worker_options(true).rm.has_value());
}

TEST_F(SettingsTest, UnreadableFieldsLeaveTheirControlsAndBadColumnsFallBackToTwo) {
  window->widget<QSlider>("horizontalSlider_2")->setValue(11);
  s().h단선택(4, false);
  s().loginset("0:2:2:0:X:2:2:0:0:0:0:2:2:big:9:2");
  EXPECT_EQ(window->widget<QSlider>("horizontalSlider_2")->value(), 11);
  EXPECT_TRUE(window->widget<QPushButton>("pushButton_9")->isChecked());
  EXPECT_FALSE(window->widget<QPushButton>("pushButton_11")->isChecked());
  EXPECT_EQ(window->widget<QLineEdit>("lineEdit_11")->text(), "2");
}

TEST_F(SettingsTest, EndnotesOffHidesAndClearsItsSubOptions) {
  s().loginset("2:2:2:0:X:2:2:0:2:2");
  EXPECT_FALSE(box("checkBox_6")->isHidden());
  EXPECT_TRUE(box("checkBox_6")->isChecked());
  QTest::mouseClick(box("checkBox_2"), Qt::LeftButton);  // the user switches endnotes off
  EXPECT_TRUE(box("checkBox_6")->isHidden());
  EXPECT_TRUE(box("checkBox_7")->isHidden());
  EXPECT_TRUE(window->widget<QLabel>("label_99")->isHidden());
  EXPECT_FALSE(box("checkBox_6")->isChecked());
  const auto strings = stored();
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(field(strings[0], 0), "0");
  EXPECT_EQ(field(strings[0], 8), "0");
  EXPECT_EQ(field(strings[0], 9), "0");
  QTest::mouseClick(box("checkBox_2"), Qt::LeftButton);
  EXPECT_FALSE(box("checkBox_6")->isHidden());
  EXPECT_FALSE(box("checkBox_6")->isChecked());
}

TEST_F(SettingsTest, AutoCloseFollowsAutoStart) {
  s().loginset("0:2:2:0:X:2:2:0:0:0:0:2:2:10:2:2:2:0:0:0:0:0:300:2:HYhwpEQ:2:2:2");
  EXPECT_FALSE(box("checkBox_21")->isHidden());
  QTest::mouseClick(box("checkBox_20"), Qt::LeftButton);
  EXPECT_TRUE(box("checkBox_21")->isHidden());
  EXPECT_FALSE(box("checkBox_21")->isChecked());
  EXPECT_TRUE(window->widget<QSlider>("horizontalSlider")->isHidden());  // field 21 off
  EXPECT_EQ(field(stored().back(), 27), "0");
}

TEST_F(SettingsTest, AColumnButtonSelectsOnlyItselfAndIsStored) {
  QTest::mouseClick(window->widget<QPushButton>("pushButton_10"), Qt::LeftButton);
  EXPECT_TRUE(window->widget<QPushButton>("pushButton_10")->isChecked());
  for (const char* other : {"pushButton_8", "pushButton_9", "pushButton_11"})
    EXPECT_FALSE(window->widget<QPushButton>(other)->isChecked()) << other;
  EXPECT_EQ(window->widget<QLabel>("label_17")->text(), "작업할 한글 단 선택 : 3단");
  // Clicking the selected button again keeps it selected.
  QTest::mouseClick(window->widget<QPushButton>("pushButton_10"), Qt::LeftButton);
  EXPECT_TRUE(window->widget<QPushButton>("pushButton_10")->isChecked());
  const auto strings = stored();
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(field(strings.back(), 14), "3");
}

TEST_F(SettingsTest, TheFontSliderLabelFollowsAndItsValueIsStoredWithTheNextStore) {
  window->widget<QSlider>("horizontalSlider_2")->setValue(16);
  EXPECT_EQ(window->widget<QLabel>("label_3")->text(), "16");
  window->widget<QSlider>("horizontalSlider")->setValue(400);
  EXPECT_EQ(window->widget<QLabel>("label_44")->text(), "400dpi");
  const auto strings = stored();
  ASSERT_FALSE(strings.empty());
  EXPECT_EQ(field(strings.back(), 13), "16");
  EXPECT_EQ(field(strings.back(), 22), "400");
}

TEST_F(SettingsTest, ResetStoresTheDefaultStringExactly) {
  s().loginset("2:0:0:2:X:0:0:2:2:2:2:1:1:18:4:0:0:2:2:2:2:2:500:2:HancomEQN:0:2:2:0:0:[rm문자+수식글꼴]");
  QTest::mouseClick(window->widget<QAbstractButton>("commandLinkButton_48"), Qt::LeftButton);
  const auto strings = stored();
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0], jobs::kDefaultSettings);
  EXPECT_EQ(s().current().to_string(), jobs::kDefaultSettings);
  EXPECT_EQ(window->widget<QLabel>("label_3")->text(), "10");
}

TEST_F(SettingsTest, TheStoredStringIsTheUsersAndTheLatestWins) {
  for (const char* b : {"pushButton_8", "pushButton_9", "pushButton_10", "pushButton_11"})
    QTest::mouseClick(window->widget<QPushButton>(b), Qt::LeftButton);
  const auto strings = stored();
  ASSERT_FALSE(strings.empty());
  EXPECT_EQ(field(strings.back(), 14), "4");
  std::lock_guard<std::mutex> lock(backend.m);
  for (const auto& [sql, params] : backend.calls)
    if (sql == sql::kSetSettings) {
      EXPECT_EQ(params.at(1), "tester");
    }
}

// The save form is the user's, stored beside the settings string (never inside it) and shown
// again by the next sign-in; a stored value that is no form shows HWP.
TEST_F(SettingsTest, TheSaveFormIsStoredBesideTheSettingsStringAndComesBackAtSignIn) {
  auto* form = window->widget<QComboBox>("comboBox_form");
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->count(), 2);
  EXPECT_EQ(s().document_form(), engine::DocumentForm::Hwp);
  const std::string before = s().current().to_string();

  form->setCurrentIndex(1);
  EXPECT_EQ(s().document_form(), engine::DocumentForm::Hwpx);
  EXPECT_TRUE(stored().empty());  // the settings string is not stored for it
  EXPECT_EQ(s().current().to_string(), before);
  {
    std::lock_guard<std::mutex> lock(backend.m);
    ASSERT_EQ(backend.forms.size(), 1u);
    EXPECT_EQ(backend.forms[0].at(0), "hwpx");
    EXPECT_EQ(backend.forms[0].at(1), "tester");
    EXPECT_EQ(backend.forms[0].at(2), session().고유번호);
  }
  EXPECT_EQ(session().저장형식, "hwpx");
  form->setCurrentIndex(0);
  s().finish_stores();
  {
    std::lock_guard<std::mutex> lock(backend.m);
    ASSERT_EQ(backend.forms.size(), 2u);
    EXPECT_EQ(backend.forms[1].at(0), "hwp");
  }

  // The sign-in row's value is shown, and showing it stores nothing.
  const struct {
    const char* stored;
    int index;
  } cases[] = {{"hwpx", 1}, {"hwp", 0}, {"hwpx", 1}, {"", 0}, {"docx", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    session().저장형식 = c.stored;
    window->loginseting();
    EXPECT_EQ(form->currentIndex(), c.index);
  }
  s().finish_stores();
  std::lock_guard<std::mutex> lock(backend.m);
  EXPECT_EQ(backend.forms.size(), 2u);
}

TEST_F(SettingsTest, TheSignInAppliesTheUsersStringAndShowsTheUserId) {
  session().설정 = "0:2:2:0:X:2:2:0:0:0:0:2:2:13:1";
  window->run_handler("apply_settings");  // as sign-in does, before the post-sign-in setup
  window->loginseting();
  EXPECT_EQ(window->widget<QLabel>("label_3")->text(), "13");
  EXPECT_TRUE(window->widget<QPushButton>("pushButton_8")->isChecked());
  EXPECT_EQ(window->widget<QLabel>("label_account_id")->text(), "tester");
  EXPECT_TRUE(box("checkBox_6")->isHidden());
}

}  // namespace
}  // namespace plimora::launch_test
