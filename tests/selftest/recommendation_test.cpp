// The self-test recommendation after sign-in, on the real window against a real back end: shown
// to a member with no jobs whose test flag is not "완료", and then the test button stands out;
// never shown once the flag is set or the member has a job.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "accounts/session.h"
#include "accounts/sign_in_hooks.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "mail/mail_window.h"
#include "selftest/self_test.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/service_settings.h"
#include "service/statements.h"
#include "tests/backend/backend_deployment.h"
#include "tests/backend/deployment_settings.h"
#include "tests/support/test_account.h"

namespace plimora::selftest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

QString u(const char* s) { return QString::fromUtf8(s); }

struct Shown {
  QString title, text, detail, default_button;
  QMessageBox::Icon icon;
  QStringList buttons;
};

class Recommendation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clear_window_extensions();
    register_mail_extension();
    register_selftest_extension();
  }
  static void TearDownTestSuite() {
    clear_window_extensions();
    self_test_recommendation_hook() = nullptr;
  }
  void SetUp() override {
    deployment_ = std::make_unique<backend_test::Deployment>("sqlite");
    dir_ = backend_test::make_temp_dir("plimora-recommend");
    std::ofstream(dir_ + "/secure_config.json") << json::object().dump();
    config_secure::reset_for_tests();
    config_secure::set_token_table_path(dir_ + "/secure_config.json");
    ServiceSettings s = backend_test::client_settings(*deployment_);
    set_service_settings(s);
    gateway_ = GatewayEndpoint{s.gateway_url, s.gateway_key, s.ca_file, 10};
  }
  void TearDown() override {
    window_.reset();
    start_session(Session{});
    config_secure::reset_for_tests();
    set_service_settings(ServiceSettings{});
    deployment_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // A new member signs in on a new window; `answer` is the button clicked on the recommendation.
  testing::TestAccount sign_in(const std::string& id, const QString& answer) {
    auto a = testing::make_test_account(deployment_->dir() + "/backend.json", gateway_, id, id + "@plimora.test");
    start_session(Session{a.id, a.member_number, a.token, a.email, "", ""});
    window_ = std::make_unique<WindowClass>();
    window_->set_message_box([this, answer](QMessageBox& box) {
      Shown s{box.windowTitle(), box.text(), box.detailedText(),
              box.defaultButton() ? box.defaultButton()->text() : QString(), box.icon(), {}};
      // The answer buttons (the details toggle is the box's own).
      for (QAbstractButton* b : box.buttons())
        if (box.buttonRole(b) != QMessageBox::ActionRole) s.buttons << b->text();
      shown_.push_back(s);
      for (QAbstractButton* b : box.buttons())
        if (b->text() == answer) return b->click();
      if (QAbstractButton* no = box.button(QMessageBox::No)) no->click();  // the test's own question
    });
    return a;
  }
  void after_sign_in() {
    shown_.clear();
    ASSERT_TRUE(self_test_recommendation_hook());
    self_test_recommendation_hook()(*window_);
  }
  QAbstractButton* test_button() { return window_->widget<QAbstractButton>("commandLinkButton_72"); }

  std::unique_ptr<backend_test::Deployment> deployment_;
  GatewayEndpoint gateway_;
  std::unique_ptr<WindowClass> window_;
  std::vector<Shown> shown_;
  std::string dir_;
};

TEST_F(Recommendation, ANewMemberIsRecommendedTheTestAndItsButtonStandsOut) {
  sign_in("newcomer", u("나중에 하기"));
  ASSERT_NE(test_button(), nullptr);
  const QString plain_text = test_button()->text();
  EXPECT_NE(plain_text, u("시스템 테스트 (권장)"));
  after_sign_in();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, u("🔧 시스템 테스트 권장"));
  EXPECT_EQ(shown_[0].icon, QMessageBox::Information);
  EXPECT_EQ(shown_[0].text, u("Plimora를 처음 사용하시는 경우 시스템 테스트를 먼저 해보시기를 추천드립니다.!"));
  EXPECT_EQ(shown_[0].detail,
            u("Plimora는 다운로드 폴더 등의 시스템폴더에서 비정상적으로 작동할 수 있습니다. \n"
              "바탕화면 또는 제3의 폴더로 이동 후 실행해주세요.\n\n원활한 서비스 이용을 위해 시스템 테스트를 권장합니다.\n\n"
              "테스트 항목:\n• SFTP 서버 연결 상태\n• 이메일 발송 기능\n• HWP(한글) 프로그램 연동\n• 데이터베이스 연결 상태\n\n"
              "테스트는 약 30초 소요됩니다."));
  EXPECT_EQ(shown_[0].buttons, (QStringList{u("지금 테스트 하기"), u("나중에 하기")}));
  EXPECT_EQ(shown_[0].default_button, u("지금 테스트 하기"));
  // "나중에 하기" starts nothing, but the button is highlighted.
  EXPECT_EQ(test_button()->text(), u("시스템 테스트 (권장)"));
  const QString style = test_button()->styleSheet();
  for (const char* part : {"background-color: #ff6b6b", "color: white", "font-weight: bold", "border: 2px solid #ff5252",
                           "border-radius: 5px", ":hover { background-color: #ff5252"})
    EXPECT_TRUE(style.contains(u(part))) << part << " in " << style.toStdString();
}

TEST_F(Recommendation, TestNowAsksToStartTheTest) {
  sign_in("eager", u("지금 테스트 하기"));
  after_sign_in();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].title, u("시스템 테스트"));
  EXPECT_TRUE(shown_[1].text.startsWith(u("Plimora 시스템 테스트를 시작하시겠습니까?")));
  EXPECT_TRUE(shown_[1].text.endsWith(u("완료 시 테스트 결과를 eager@plimora.test로 보내드립니다.")));
}

TEST_F(Recommendation, NoRecommendationOnceTheTestIsCompletedOrTheMemberHasAJob) {
  // The flag the self-test sets when it has passed once, through the member's own session.
  auto done = sign_in("tested", u("나중에 하기"));
  ASSERT_TRUE(mysqll(sql::kSetSelfTestDone, {done.id}));
  after_sign_in();
  EXPECT_TRUE(shown_.empty());
  EXPECT_NE(test_button()->text(), u("시스템 테스트 (권장)"));

  auto worker = sign_in("worker", u("나중에 하기"));
  deployment_->open_database()->execute(
      "INSERT INTO `태그Plimora작업목록` (`id`,`회원고유번호`,`pdfid`,`파일명`) VALUES (?,?,'p1','시험.pdf')",
      {worker.id, worker.member_number});
  after_sign_in();
  EXPECT_TRUE(shown_.empty());

  // Another member with neither is still recommended: the check is per member.
  sign_in("fresh", u("나중에 하기"));
  after_sign_in();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, u("🔧 시스템 테스트 권장"));
}

}  // namespace
}  // namespace plimora::selftest
