// The sign-up page on the real form: availability checks against the back end, the address's MX
// look-up against a private dnsmasq, the readiness rules, the code the back end mails, the account.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "accounts/session.h"
#include "accounts/sign_up.h"
#include "service/service_settings.h"
#include "tests/accounts/account_fixture.h"
#include "tests/support/local_dns.h"
#include "tests/support/test_account.h"

namespace plimora::accounts_test {
namespace {

using accounts::colour_of;

class SignUpTest : public AccountTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    if (!take_driver(GetParam())) GTEST_SKIP() << "no MariaDB server (package mariadb-server)";
    if (testing::dnsmasq_program().empty()) GTEST_SKIP() << "dnsmasq is not installed";
    dns = std::make_unique<testing::LocalDns>(std::vector<std::string>{"plimora.test"}, std::vector<std::string>{"nomx.test"});
    dns_server = dns->server();
    use_backend();
    add_member("taken", "taken@plimora.test", "taken-password-1");
    open_window();
    ASSERT_TRUE(settle());
    window->show_page(Page::SignUp);
  }
  QLineEdit* field(const char* name) { return window->widget<QLineEdit>(name); }
  QString label(const char* name) { return window->widget<QLabel>(name)->text(); }
  bool visible(const char* name) { return !window->widget<QWidget>(name)->isHidden(); }
  void leave(const char* name, const QString& text) {
    field(name)->setText(text);
    emit field(name)->editingFinished();
    ASSERT_TRUE(settle());
  }
  void type_passwords(const QString& pw, const QString& again) {
    field("lineEdit_signup_pw")->clear();
    QTest::keyClicks(field("lineEdit_signup_pw"), pw);
    QTest::keyClicks(field("lineEdit_signup_pw2"), again);
  }
  void press(const char* name) {
    window->widget<QAbstractButton>(name)->click();
    ASSERT_TRUE(settle());
  }
  std::unique_ptr<testing::LocalDns> dns;
};

TEST_P(SignUpTest, NameChecks) {
  struct Case {
    const char* name;
    const char* status;
    const char* colour;
  } cases[] = {{"taken", "중복된 ID 입니다.", "#f7972f"}, {"", "ID를 입력해 주세요.", ""}, {"newcomer", "가능한 ID 입니다.", "#58FAAC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field("lineEdit_signup_id")->setStyleSheet("");
    leave("lineEdit_signup_id", c.name);
    EXPECT_EQ(label("label_signup_id_status"), c.status);
    EXPECT_EQ(colour_of(field("lineEdit_signup_id")), c.colour);
  }
}

TEST_P(SignUpTest, AddressChecksTakeTheDomainAfterTheLastAt) {
  struct Case {
    const char* address;
    const char* status;
    const char* colour;
  } cases[] = {
      {"not an address", "이메일 형태가 맞지 않습니다.", "#f7972f"},
      {"someone@nowhere.test", "유효한 이메일이 아닙니다.", "#3ba875"},  // no such domain
      {"someone@nomx.test", "유효한 이메일이 아닙니다.", "#3ba875"},     // a domain without MX
      {"plimora.test@nomx.test", "유효한 이메일이 아닙니다.", "#3ba875"},
      {"taken@plimora.test", "사용중인 이메일입니다.", "#3ba875"},
      {"first@nomx.test@plimora.test", "가능한 이메일입니다.", "#58FAAC"},  // two "@": the last domain counts
      {"fresh@plimora.test", "가능한 이메일입니다.", "#58FAAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    leave("lineEdit_signup_email", c.address);
    EXPECT_EQ(label("label_signup_email_status"), c.status);
    EXPECT_EQ(colour_of(field("lineEdit_signup_email")), c.colour);
  }
}

TEST_P(SignUpTest, CodeButtonShowsOnlyWhileNameAddressAndPasswordsAreGood) {
  leave("lineEdit_signup_id", "newcomer");
  EXPECT_FALSE(visible("pushButton_signup_code"));
  leave("lineEdit_signup_email", "newcomer@plimora.test");
  EXPECT_FALSE(visible("pushButton_signup_code"));

  type_passwords("long-enough-1", "long-enough-2");
  EXPECT_EQ(label("label_signup_pw_mismatch"), "<<<< 입력하신 비밀번호가 다릅니다.");
  EXPECT_EQ(colour_of(field("lineEdit_signup_pw2")), "#f7972f");
  EXPECT_FALSE(visible("pushButton_signup_code"));

  type_passwords("short1", "short1");
  EXPECT_EQ(label("label_signup_pw_mismatch"), accounts::short_password_text());
  EXPECT_FALSE(visible("pushButton_signup_code"));

  type_passwords("long-enough-1", "long-enough-1");
  EXPECT_EQ(label("label_signup_pw_mismatch"), "");
  EXPECT_EQ(colour_of(field("lineEdit_signup_pw")), "#58FAAC");
  EXPECT_TRUE(visible("pushButton_signup_code"));
  EXPECT_TRUE(visible("label_signup_code_hint"));

  // A changed password needs a new confirmation; the next readiness update hides the button.
  QTest::keyClicks(field("lineEdit_signup_pw"), "x");
  EXPECT_EQ(field("lineEdit_signup_pw2")->text(), "");
  EXPECT_EQ(colour_of(field("lineEdit_signup_pw")), "");
  leave("lineEdit_signup_id", "newcomer");
  EXPECT_FALSE(visible("pushButton_signup_code"));
}

TEST_P(SignUpTest, MailedCodeCreatesTheAccountAndAWrongOneChangesNothing) {
  leave("lineEdit_signup_id", "newcomer");
  leave("lineEdit_signup_email", "newcomer@plimora.test");
  type_passwords("newcomer-pw-1", "newcomer-pw-1");
  ASSERT_TRUE(visible("pushButton_signup_code"));
  press("pushButton_signup_code");
  EXPECT_TRUE(visible("lineEdit_signup_code"));
  EXPECT_TRUE(visible("pushButton_signup_create"));
  const std::string code = testing::code_from_outbox(deployment->outbox_dir(), "newcomer@plimora.test");
  ASSERT_EQ(code.size(), 6u) << "no code in " << deployment->outbox_dir();
  const auto mail = testing::newest_outbox_mail(deployment->outbox_dir(), "newcomer@plimora.test");
  EXPECT_EQ(mail.subject, "Plimora 회원가입 코드발급");

  const std::string wrong = code == "123456" ? "654321" : "123456";
  field("lineEdit_signup_code")->setText(QString::fromStdString(wrong));
  press("pushButton_signup_create");
  EXPECT_EQ(label("label_signup_message"), "코드가 일치하지 않습니다.");
  EXPECT_EQ(field("lineEdit_signup_id")->text(), "newcomer");
  EXPECT_EQ(field("lineEdit_signup_email")->text(), "newcomer@plimora.test");
  EXPECT_EQ(field("lineEdit_signup_pw2")->text(), "newcomer-pw-1");
  EXPECT_EQ(window->current_page(), Page::SignUp);
  EXPECT_TRUE(member_row("newcomer").is_null());

  field("lineEdit_signup_code")->setText(QString::fromStdString(code));
  press("pushButton_signup_create");
  ASSERT_FALSE(member_row("newcomer").is_null()) << label("label_signup_message").toStdString();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "경고");
  EXPECT_EQ(shown[0].text, "Plimora에 가입되었습니다.<br> 이제 워드는 Plim에게 맡기고 더 중요한 일에 집중하세요.");
  EXPECT_EQ(window->current_page(), Page::SignIn);
  EXPECT_EQ(field("lineEdit_signup_id")->text(), "");
  EXPECT_EQ(label("label_signup_email_status"), "입력 후 Tab 또는 엔터를 눌러주세요");
  EXPECT_FALSE(visible("lineEdit_signup_code"));

  // The new member signs in on the sign-in page.
  field("id")->setText("newcomer");
  field("pw")->setText("newcomer-pw-1");
  press("btn_4");
  EXPECT_EQ(window->current_page(), Page::Main);
  EXPECT_EQ(session().id, "newcomer");
}

TEST_P(SignUpTest, NoAnswerNeverReportsANameOrAddressAsAvailable) {
  ServiceSettings away = *service_settings();
  away.gateway_url = "https://127.0.0.1:1/api/sql";
  set_service_settings(away);
  leave("lineEdit_signup_id", "newcomer");
  leave("lineEdit_signup_email", "newcomer@plimora.test");
  EXPECT_EQ(label("label_signup_id_status"), accounts::no_answer_text());
  EXPECT_EQ(label("label_signup_email_status"), accounts::no_answer_text());
  type_passwords("newcomer-pw-1", "newcomer-pw-1");
  EXPECT_FALSE(visible("pushButton_signup_code"));
}

INSTANTIATE_TEST_SUITE_P(Databases, SignUpTest, ::testing::ValuesIn(AccountTest::drivers()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace plimora::accounts_test
