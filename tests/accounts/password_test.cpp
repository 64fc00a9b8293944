// Password change on the account page and recovery with the code the back end mails.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "accounts/password.h"
#include "accounts/session.h"
#include "tests/accounts/account_fixture.h"
#include "tests/support/test_account.h"

namespace plimora::accounts_test {
namespace {

using accounts::colour_of;

class PasswordTest : public AccountTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    if (!take_driver(GetParam())) GTEST_SKIP() << "no MariaDB server (package mariadb-server)";
    use_backend();
    add_member("yuna", "yuna@plimora.test", "old-password-1");
    add_member("other", "other@plimora.test", "other-password-1");
    open_window();
    ASSERT_TRUE(settle());
  }
  QLineEdit* field(const char* name) { return window->widget<QLineEdit>(name); }
  QString label(const char* name) { return window->widget<QLabel>(name)->text(); }
  bool visible(const char* name) { return !window->widget<QWidget>(name)->isHidden(); }
  void press(const char* name) {
    window->widget<QAbstractButton>(name)->click();
    ASSERT_TRUE(settle());
  }
  GatewayEndpoint gateway() const { return {deployment->gateway_url(), backend_test::kGatewayKey, deployment->ca_file(), 10}; }
  bool signs_in(const std::string& id, const std::string& pw) { return !testing::sign_in(gateway(), id, pw).empty(); }
  void sign_in_on_the_page() {
    window->show_page(Page::SignIn);
    field("id")->setText("yuna");
    field("pw")->setText("old-password-1");
    press("btn_4");
    ASSERT_EQ(window->current_page(), Page::Main);
  }
  void change(const char* current, const char* fresh, const char* again, const char* email) {
    field("lineEdit_account_pw")->setText(current);
    field("lineEdit_account_newpw")->setText(fresh);
    field("lineEdit_account_newpw2")->setText(again);
    field("lineEdit_account_email")->setText(email);
    press("pushButton_25");
  }
};

TEST_P(PasswordTest, ChangeNeedsTheRealPasswordAndTheAccountsOwnAddress) {
  sign_in_on_the_page();
  window->show_page(Page::Account);
  ASSERT_EQ(window->widget<QLabel>("label_account_id")->text(), "yuna");

  change("old-password-1", "new-password-1", "new-password-1", "other@plimora.test");
  EXPECT_EQ(label("label_account_message"), "회원정보가 없습니다.<br> 입력 정보를 확인해주세요. ");
  EXPECT_EQ(colour_of(field("lineEdit_account_email")), "#95f5c8");
  EXPECT_EQ(colour_of(window->widget<QWidget>("label_account_id")), "#95f5c8");

  // The session's token is no password.
  change(session().pw.c_str(), "new-password-1", "new-password-1", "yuna@plimora.test");
  EXPECT_EQ(label("label_account_message"), "회원정보가 없습니다.<br> 입력 정보를 확인해주세요. ");

  change("old-password-1", "new-password-1", "new-password-2", "yuna@plimora.test");
  EXPECT_EQ(label("label_account_pw2_status"), "비밀번호가 다릅니다.");
  EXPECT_EQ(colour_of(field("lineEdit_account_newpw2")), "#95f5c8");

  change("old-password-1", "", "", "yuna@plimora.test");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back().title, "공란");
  change("old-password-1", "short", "short", "yuna@plimora.test");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back().text, accounts::short_password_text());
  EXPECT_TRUE(signs_in("yuna", "old-password-1"));

  change("old-password-1", "new-password-1", "new-password-1", "yuna@plimora.test");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown.back().title, "변경완료");
  EXPECT_EQ(shown.back().text, "정보가 변경되었습니다. ");
  EXPECT_EQ(window->current_page(), Page::SignIn);
  EXPECT_TRUE(signs_in("yuna", "new-password-1"));
  EXPECT_FALSE(signs_in("yuna", "old-password-1"));
  EXPECT_TRUE(signs_in("other", "other-password-1"));

  // The sign-in page it leads to signs in again with the new password.
  field("id")->setText("yuna");
  field("pw")->setText("new-password-1");
  press("btn_4");
  EXPECT_EQ(window->current_page(), Page::Main);
}

TEST_P(PasswordTest, RecoveryMailsACodeAndTheCodeSetsTheNewPassword) {
  window->show_page(Page::Recovery);
  EXPECT_FALSE(visible("lineEdit_recover_code"));
  field("lineEdit_recover_id")->setText("yuna");
  field("lineEdit_recover_email")->setText("other@plimora.test");
  press("pushButton_26");
  EXPECT_EQ(label("label_recover_result"), "일치하는 정보가 없습니다.");
  EXPECT_TRUE(shown.empty());

  field("lineEdit_recover_email")->setText("yuna@plimora.test");
  press("pushButton_26");
  EXPECT_EQ(label("label_recover_result"), "패스워드 정보를 메일로 보내드렸습니다. ");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "패스워드");
  EXPECT_TRUE(visible("lineEdit_recover_code"));
  EXPECT_TRUE(visible("lineEdit_recover_pw"));
  const std::string code = testing::code_from_outbox(deployment->outbox_dir(), "yuna@plimora.test");
  ASSERT_EQ(code.size(), 6u);
  const auto mail = testing::newest_outbox_mail(deployment->outbox_dir(), "yuna@plimora.test");
  EXPECT_EQ(mail.subject, "패스워드찾기");
  EXPECT_EQ(mail.body.find("old-password-1"), std::string::npos);

  struct Step {
    std::string code, pw, again;
    const char* message;
  } refused[] = {
      {code, "brand-new-pw-1", "brand-new-pw-2", "비밀번호가 다릅니다."},
      {code, "short", "short", "비밀번호는 8자 이상이어야 합니다."},
      {code == "111111" ? "222222" : "111111", "brand-new-pw-1", "brand-new-pw-1", "코드가 일치하지 않습니다."},
  };
  for (const Step& s : refused) {
    SCOPED_TRACE(s.message);
    field("lineEdit_recover_code")->setText(QString::fromStdString(s.code));
    field("lineEdit_recover_pw")->setText(QString::fromStdString(s.pw));
    field("lineEdit_recover_pw2")->setText(QString::fromStdString(s.again));
    press("pushButton_recover_reset");
    EXPECT_TRUE(label("label_recover_message").startsWith(QString::fromUtf8(s.message)));
    EXPECT_TRUE(signs_in("yuna", "old-password-1"));
  }

  field("lineEdit_recover_code")->setText(QString::fromStdString(code));
  field("lineEdit_recover_pw")->setText("brand-new-pw-1");
  field("lineEdit_recover_pw2")->setText("brand-new-pw-1");
  press("pushButton_recover_reset");
  ASSERT_EQ(shown.size(), 2u) << label("label_recover_message").toStdString();
  EXPECT_EQ(shown[1].title, "변경완료");
  EXPECT_EQ(window->current_page(), Page::SignIn);
  EXPECT_TRUE(signs_in("yuna", "brand-new-pw-1"));
  EXPECT_FALSE(signs_in("yuna", "old-password-1"));
  EXPECT_FALSE(visible("lineEdit_recover_code"));  // leaving the page forgot the held values
}

INSTANTIATE_TEST_SUITE_P(Databases, PasswordTest, ::testing::ValuesIn(AccountTest::drivers()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace plimora::accounts_test
