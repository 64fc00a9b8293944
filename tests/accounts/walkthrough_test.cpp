// A newcomer's first day on the real form: signs up with the mailed code, signs in with the
// automatic sign-in ticked, sees the main page with the notices and the banner, starts the
// program again and lands on the main page, signs out. With PLIMORA_SCREENSHOT_DIR set, every
// step is saved there as a picture of the window.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "accounts/device_token.h"
#include "accounts/login.h"
#include "accounts/session.h"
#include "tests/accounts/account_fixture.h"
#include "tests/support/local_dns.h"
#include "tests/support/test_account.h"

namespace plimora::accounts_test {
namespace {

class Walkthrough : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    if (testing::dnsmasq_program().empty()) GTEST_SKIP() << "dnsmasq is not installed";
    dns = std::make_unique<testing::LocalDns>(std::vector<std::string>{"plimora.test"});
    dns_server = dns->server();
    use_backend();
    auto db = deployment->open_database();
    const char* texts[] = {"Plimora 회원가입을 환영합니다. 가입 코드는 입력하신 메일로 보내드립니다.",
                           "Plimora에 오신 것을 환영합니다. 로그인 후 PDF를 한글 문서로 바꿔 보세요.",
                           "12월 업데이트: 표와 수식 인식이 좋아졌습니다. 자세한 내용은 공지사항을 확인하세요."};
    for (int p = 1; p <= 3; ++p)
      db->execute("UPDATE `태그Plimora공지` SET `공지` = ? WHERE `일련` = ?", {texts[p - 1], p});
    db->execute("UPDATE `태그Plimora공지` SET `링크` = ?, `이미지주소` = ? WHERE `일련` = 9",
                {"https://plimora.test/event", pictures.url("/banner.png")});
    const char* dir = std::getenv("PLIMORA_SCREENSHOT_DIR");
    if (dir && *dir) {
      pictures_dir = QString::fromLocal8Bit(dir);
      QDir().mkpath(pictures_dir);
    }
  }
  QLineEdit* field(const char* name) { return window->widget<QLineEdit>(name); }
  void leave(const char* name, const QString& text) {
    field(name)->setText(text);
    emit field(name)->editingFinished();
    ASSERT_TRUE(settle());
  }
  void press(const char* name) {
    window->widget<QAbstractButton>(name)->click();
    ASSERT_TRUE(settle());
  }
  // `now`: without letting events run first (the start page lasts only until the answer comes).
  void picture(const char* name, bool now = false) {
    if (pictures_dir.isEmpty()) return;
    window->show();
    for (int i = 0; i < 5 && !now; ++i) QTest::qWait(40);
    EXPECT_TRUE(window->grab().save(pictures_dir + "/" + name + ".png")) << name;
  }
  // A message box as the user saw it.
  void box_picture(const Shown& s, const char* name) {
    if (pictures_dir.isEmpty()) return;
    QMessageBox box(s.icon, s.title, s.text, QMessageBox::Ok);
    box.setWindowModality(Qt::NonModal);
    box.show();
    for (int i = 0; i < 5; ++i) QTest::qWait(40);
    EXPECT_TRUE(box.grab().save(pictures_dir + "/" + name + ".png")) << name;
  }
  void start_again(const char* start_picture) {
    window.reset();
    session() = Session{};
    set_session_token("");
    open_window();
    window->resize(1280, 860);
    if (start_picture && window->current_page() == Page::Start) picture(start_picture, true);
  }

  std::unique_ptr<testing::LocalDns> dns;
  PictureServer pictures;
  QString pictures_dir;
};

TEST_F(Walkthrough, NewUserSignsUpSignsInIsRememberedAndSignsOut) {
  open_window();
  window->resize(1280, 860);
  ASSERT_TRUE(settle());
  ASSERT_EQ(window->current_page(), Page::SignIn);  // nothing remembered on this computer yet
  picture("walk-01-sign-in");

  // Sign-up.
  press("commandLinkButton_4");
  ASSERT_EQ(window->current_page(), Page::SignUp);
  leave("lineEdit_signup_id", "newcomer");
  leave("lineEdit_signup_email", "newcomer@plimora.test");
  QTest::keyClicks(field("lineEdit_signup_pw"), "newcomer-pw-1");
  QTest::keyClicks(field("lineEdit_signup_pw2"), "newcomer-pw-1");
  ASSERT_FALSE(window->widget<QWidget>("pushButton_signup_code")->isHidden());
  picture("walk-02-sign-up-ready");
  press("pushButton_signup_code");
  const std::string code = testing::code_from_outbox(deployment->outbox_dir(), "newcomer@plimora.test");
  ASSERT_EQ(code.size(), 6u);
  field("lineEdit_signup_code")->setText(QString::fromStdString(code));
  picture("walk-03-sign-up-code");
  press("pushButton_signup_create");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "경고");
  box_picture(shown[0], "walk-04-signed-up");
  ASSERT_EQ(window->current_page(), Page::SignIn);

  // Sign-in with the automatic sign-in ticked.
  field("id")->setText("newcomer");
  field("pw")->setText("newcomer-pw-1");
  window->widget<QCheckBox>("checkBox_autologin")->setChecked(true);
  picture("walk-05-sign-in-remember");
  press("btn_4");
  ASSERT_EQ(window->current_page(), Page::Main);
  ASSERT_TRUE(wait_until([this] { return !window->widget<QPushButton>("pushButton_banner")->icon().isNull(); }));
  EXPECT_FALSE(window->widget<QPushButton>("pushButton_banner")->isHidden());
  EXPECT_TRUE(window->widget<QTextBrowser>("textBrowser_main_notice")->toPlainText().startsWith("12월 업데이트"));
  EXPECT_EQ(window->widget<QLabel>("label_user")->text(), "newcomer님");
  picture("walk-06-main");

  // The next start on this computer signs in by itself.
  start_again("walk-07-start");
  ASSERT_TRUE(wait_until([this] { return window->current_page() == Page::Main; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(session().id, "newcomer");
  picture("walk-08-automatic-sign-in");

  // Sign-out forgets the computer: the start after it shows the sign-in page.
  press("commandLinkButton_50");
  ASSERT_TRUE(wait_until([this] { return !exits.empty(); }));
  EXPECT_EQ(exits.back(), 0);
  EXPECT_EQ(member_row("newcomer").value("mac", "x"), "");
  start_again(nullptr);
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->current_page(), Page::SignIn);
  EXPECT_FALSE(session().signed_in());
  picture("walk-09-after-sign-out");
}

}  // namespace
}  // namespace plimora::accounts_test
