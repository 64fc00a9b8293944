// Sign-in, automatic sign-in on the remembered computer, the start page's fall-back, sign-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "accounts/device_token.h"
#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "accounts/session.h"
#include "accounts/sign_in_hooks.h"
#include "service/statements.h"
#include "tests/accounts/account_fixture.h"

namespace plimora::accounts_test {
namespace {

using accounts::communication_failure_text;

// A loopback port that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/api/sql"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class LoginTest : public AccountTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    if (!take_driver(GetParam())) GTEST_SKIP() << "no MariaDB server (package mariadb-server)";
  }
  void sign_in(const QString& id, const QString& pw, bool remember) {
    window->show_page(Page::SignIn);
    window->widget<QLineEdit>("id")->setText(id);
    window->widget<QLineEdit>("pw")->setText(pw);
    window->widget<QCheckBox>("checkBox_autologin")->setChecked(remember);
    QTest::keyClick(window->widget<QLineEdit>("pw"), Qt::Key_Return);
    ASSERT_TRUE(settle());
  }
  QString status() const { return window->widget<QLabel>("label_login_status")->text(); }
};

TEST_P(LoginTest, WrongPasswordKeepsTheSessionEmptyAndTheRightOneOpensTheMainPage) {
  use_backend();
  const long long member = add_member("mina", "mina@plimora.test", "correct-horse-1");
  open_window();
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->current_page(), Page::SignIn);  // no remembered computer

  sign_in("mina", "wrong-password", false);
  EXPECT_EQ(status(), "[로그인 정보가 잘못되었습니다.]");
  EXPECT_FALSE(session().signed_in());
  EXPECT_TRUE(session_token().empty());
  EXPECT_EQ(window->current_page(), Page::SignIn);
  EXPECT_TRUE(window->menuBar()->isHidden());

  sign_in("mina", "correct-horse-1", false);
  EXPECT_EQ(window->current_page(), Page::Main);
  EXPECT_EQ(session().id, "mina");
  EXPECT_EQ(session().고유번호, member);
  EXPECT_EQ(session().emm, "mina@plimora.test");
  EXPECT_NE(session().pw, "correct-horse-1");  // the back end's token, never the password
  EXPECT_EQ(session_token(), session().pw);
  EXPECT_EQ(window->widget<QLabel>("label_user")->text(), "mina님");
  EXPECT_EQ(window->widget<QLabel>("label_account_id")->text(), "mina");
  EXPECT_FALSE(window->menuBar()->isHidden());
  EXPECT_TRUE(window->signed_in());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_P(LoginTest, TickedBoxRemembersTheComputerAndTheNextStartSignsInAutomatically) {
  use_backend();
  add_member("jun", "jun@plimora.test", "jun-password-1");
  open_window();
  ASSERT_TRUE(settle());
  sign_in("jun", "jun-password-1", true);
  ASSERT_EQ(window->current_page(), Page::Main);

  const std::string token = device_token(false);
  ASSERT_EQ(token.size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(device_token_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(member_row("jun").value("mac", "").empty());

  // A new start of the program on this computer.
  window.reset();
  session() = Session{};
  set_session_token("");
  open_window();
  EXPECT_EQ(window->current_page(), Page::Start);
  ASSERT_TRUE(wait_until([this] { return window->current_page() == Page::Main; }));
  EXPECT_EQ(session().id, "jun");
  EXPECT_EQ(window->widget<QLabel>("label_user")->text(), "jun님");
  EXPECT_FALSE(window->menuBar()->isHidden());
  EXPECT_FALSE(pages().login->auto_login_timer()->isActive());
}

TEST_P(LoginTest, SignInWithoutTheBoxForgetsTheRememberedComputer) {
  use_backend();
  add_member("sora", "sora@plimora.test", "sora-password-1");
  open_window();
  ASSERT_TRUE(settle());
  sign_in("sora", "sora-password-1", true);
  ASSERT_FALSE(member_row("sora").value("mac", "").empty());

  window.reset();
  session() = Session{};
  set_session_token("");
  std::filesystem::remove(device_token_path());  // another computer
  open_window();
  ASSERT_TRUE(settle());
  ASSERT_EQ(window->current_page(), Page::SignIn);
  sign_in("sora", "sora-password-1", false);
  ASSERT_EQ(window->current_page(), Page::Main);
  EXPECT_EQ(member_row("sora").value("mac", "x"), "");
}

TEST_P(LoginTest, StartPageShowsTheSignInPageWhenTheServerGivesNoAnswer) {
  SilentServer silent;
  use_backend(silent.url());
  device_token(true);  // a remembered computer, so the automatic sign-in is asked
  open_window();
  QTimer* wait = pages().login->auto_login_timer();
  ASSERT_TRUE(wait->isActive());
  EXPECT_EQ(wait->interval(), accounts::LoginFlow::kAutoLoginWaitMs);
  EXPECT_EQ(window->current_page(), Page::Start);
  EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);

  wait->start(0);  // the five seconds are over
  ASSERT_TRUE(wait_until([this] { return window->current_page() == Page::SignIn; }));
  EXPECT_EQ(status(), communication_failure_text());
  EXPECT_FALSE(session().signed_in());
  save_picture("walk-10-no-answer");
}

TEST_P(LoginTest, RefusedConnectionMarksTheStartPageAndShowsTheSignInPage) {
  use_backend("https://127.0.0.1:1/api/sql");
  device_token(true);
  open_window();
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->widget<QLabel>("label_start_status")->text(), "실패");
  EXPECT_EQ(window->widget<QLabel>("label_start_message")->text(), communication_failure_text());
  EXPECT_EQ(window->current_page(), Page::SignIn);
  EXPECT_EQ(status(), communication_failure_text());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  const std::string log = log_since_start();
  EXPECT_NE(log.find("SQL Error (notice): 서버 통신 중 오류 발생"), std::string::npos) << log;
  EXPECT_NE(log.find("SQL Error (auto_login): 서버 통신 중 오류 발생"), std::string::npos) << log;
}

TEST_P(LoginTest, SignOutForgetsTheComputerEndsTheSessionAndEndsWithCodeZero) {
  use_backend();
  add_member("hana", "hana@plimora.test", "hana-password-1");
  for (const bool remembered : {true, false}) {
    SCOPED_TRACE(remembered ? "remembered computer" : "nothing remembered");
    exits.clear();
    window.reset();
    session() = Session{};
    set_session_token("");
    open_window();
    ASSERT_TRUE(settle());
    sign_in("hana", "hana-password-1", remembered);
    ASSERT_EQ(window->current_page(), Page::Main);
    EXPECT_EQ(member_row("hana").value("mac", "").empty(), !remembered);
    const Session signed_in = session();
    ASSERT_TRUE(mysqll(sql::kModeOfMember, {signed_in.id, signed_in.고유번호}).has_value());
    window->widget<QAbstractButton>("commandLinkButton_50")->click();
    ASSERT_TRUE(wait_until([this] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(member_row("hana").value("mac", "x"), "");
    // The back end ended the session with it.
    EXPECT_FALSE(mysqll(sql::kModeOfMember, {signed_in.id, signed_in.고유번호}).has_value());
  }
}

TEST_P(LoginTest, FailureWhileDispatchingAnAnswerIsLoggedAndTheCursorComesBack) {
  use_backend();
  open_window();
  ASSERT_TRUE(settle());
  pages().login->set_result_handler("notice", [](const GatewayAnswer&) { throw std::runtime_error("boom"); });
  pages().login->start_query(sql::kNoticesAtStart, {}, "notice");
  EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(pages().login->pending("notice"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(pages().login->worker("notice"), nullptr);
  EXPECT_NE(log_since_start().find("handle_sql_result Error (notice): boom"), std::string::npos);
}

// Sign-in runs the version check, the settings and the self-test recommendation of the other
// subsystems; sign-out stops their workers first. A failing hook is logged and the flow goes on.
TEST_P(LoginTest, SignInAndSignOutCallTheOtherSubsystemsInOrderAndSurviveTheirFailures) {
  std::vector<std::string> calls;
  version_check_hook() = [&calls](WindowClass&) {
    calls.push_back("version");
    throw std::runtime_error("no version row");
  };
  self_test_recommendation_hook() = [&calls](WindowClass&) { calls.push_back("self-test"); };
  for (const char* name : {"upload", "working", "hwp"})
    worker_stop_hook(name) = [&calls, name](WindowClass&) {
      calls.push_back(std::string("stop ") + name);
      if (std::string(name) == "working") throw std::runtime_error("poller is stuck");
    };
  use_backend();
  add_member("kai", "kai@plimora.test", "kai-password-1");
  open_window();
  window->set_handler("apply_settings", [&calls] { calls.push_back("settings " + session().설정); });
  ASSERT_TRUE(settle());
  auto db = deployment->open_database();
  db->execute("UPDATE `태그Plimora회원` SET `설정` = ? WHERE `id` = 'kai'", {"1:0:1"});
  sign_in("kai", "kai-password-1", false);
  ASSERT_EQ(window->current_page(), Page::Main);
  window->widget<QAbstractButton>("commandLinkButton_50")->click();
  ASSERT_TRUE(wait_until([this] { return !exits.empty(); }));
  version_check_hook() = nullptr;
  self_test_recommendation_hook() = nullptr;
  for (const char* name : {"upload", "working", "hwp"}) worker_stop_hook(name) = nullptr;

  const std::vector<std::string> expected = {"settings 1:0:1", "version",      "self-test",
                                             "stop hwp",       "stop working", "stop upload"};
  EXPECT_EQ(calls, expected);
  const std::string log = log_since_start();
  EXPECT_NE(log.find("업데이트 실패 Error: no version row"), std::string::npos) << log;
  EXPECT_NE(log.find("Error stopping thread 'working': poller is stuck"), std::string::npos) << log;
  EXPECT_EQ(exits, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Databases, LoginTest, ::testing::ValuesIn(AccountTest::drivers()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace plimora::accounts_test
