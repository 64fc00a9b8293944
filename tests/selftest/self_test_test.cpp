// The self-test through the real window against real services on loopback: the update folder's
// SFTP server, the back end's gateway, its mail endpoint relaying to the mailbox server, and a
// real conversion of the bundled sample in test mode.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <cstdlib>
#include <QMessageBox>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "accounts/session.h"
#include "app/platform.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "mail/mail_window.h"
#include "selftest/self_test.h"
#include "selftest/summary_mail.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/service_settings.h"
#include "service/statements.h"
#include "tests/backend/backend_deployment.h"
#include "tests/backend/deployment_settings.h"
#include "tests/mail/mailbox_server.h"
#include "tests/support/test_account.h"
#include "tests/tools/update_server.h"

namespace plimora::selftest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(SummaryMail, SubjectCountsAndWarnings) {
  const QDateTime when(QDate(2026, 12, 18), QTime(9, 5));
  const QStringList ok = {QString::fromUtf8("SFTP 연결: ✅ 성공 - SFTP 연결 완료 + 파일 다운로드 테스트 성공"),
                          QString::fromUtf8("HWP 실행: ✅ 성공 - HWP 작업 완료 (파일: Plim 테스트.pdf)"),
                          QString::fromUtf8("DB 연결: ✅ 성공 - 데이터베이스 연결 정상")};
  SummaryMail all = summary_mail(ok, "kim", "https://help", when);
  EXPECT_EQ(all.subject, QString::fromUtf8("[Plimora] ✅ 시스템 테스트 완료 (4/4)"));
  EXPECT_TRUE(all.body.contains(QString::fromUtf8("• 테스트 시간: 2026년 12월 18일 09시 05분")));
  EXPECT_TRUE(all.body.contains(QString::fromUtf8("4. 이메일 발송: ✅ 성공 - 테스트 메일이 발송되었습니다")));
  EXPECT_FALSE(all.body.contains(QString::fromUtf8("⚠️ 시스템에 일부 문제")));

  QStringList sftp_failed = ok;
  sftp_failed[0] = QString::fromUtf8("SFTP 연결: ❌ 실패 - SFTP 설정 정보가 없습니다");
  SummaryMail warned = summary_mail(sftp_failed, "kim", "https://help", when);
  EXPECT_EQ(warned.subject, QString::fromUtf8("[Plimora] ⚠️ 시스템 테스트 경고 (3/4)"));
  EXPECT_TRUE(warned.body.contains(QString::fromUtf8("• ⚠️ SFTP 오류: Plimora 자동 업데이트에 문제가 있을 수 있습니다.")));
  EXPECT_TRUE(warned.body.contains(QString::fromUtf8("• 실패: 1개 항목")));
  EXPECT_TRUE(warned.body.contains(QString::fromUtf8("1. SFTP 연결: ❌ 실패 - SFTP 설정 정보가 없습니다")));
  EXPECT_TRUE(warned.body.contains(QString::fromUtf8(" ※ 문제 해결을 위해 https://help 를 참고해 주세요. ")));
}

class RecordingPlatform : public Platform {
 public:
  std::string folder;
  std::string program_dir() override { return folder; }
  std::string desktop_dir() override { return folder + "/Desktop"; }
  bool open_url(const std::string&) override { return true; }
};

class SelfTestRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clear_window_extensions();
    register_mail_extension();
    register_selftest_extension();
  }
  static void TearDownTestSuite() { clear_window_extensions(); }

  void SetUp() override {
    sftp_ = std::make_unique<update_test::UpdateServer>();
    if (!sftp_->available()) GTEST_SKIP() << sftp_->skip_reason();
    relay_ = std::make_unique<mail_test::MailboxServer>();
    deployment_ = std::make_unique<backend_test::Deployment>(
        "sqlite", json{{"links", {{"support_email", "help@plimora.test"}}},
                       {"mail",
                        {{"smtp",
                          {{"host", "127.0.0.1"},
                           {"port", relay_->port()},
                           {"user", mail_test::kSmtpUser},
                           {"password", mail_test::kSmtpPassword},
                           {"ca_file", relay_->ca_file()}}}}}});
    dir_ = backend_test::make_temp_dir("plimora-selftest");
    auto recording = std::make_unique<RecordingPlatform>();
    recording->folder = dir_;
    previous_ = set_platform(std::move(recording));
  }
  void start(bool with_sftp_password) {
    json table = json::parse(sftp_->settings_json());
    if (!with_sftp_password) table["SFTPPASS"] = "";
    table["FTPUR"] = "127.0.0.1:" + std::to_string(deployment_->backend().port());
    table["EMAIL_API_KEY"] = backend_test::kMailKey;
    table["SUPPORT_EMAIL"] = "help@plimora.test";
    std::ofstream(dir_ + "/secure_config.json") << table.dump();
    config_secure::reset_for_tests();
    config_secure::set_token_table_path(dir_ + "/secure_config.json");
    ServiceSettings s = backend_test::client_settings(*deployment_);
    s.web_host = table["FTPUR"];
    set_service_settings(s);
    GatewayEndpoint gateway{s.gateway_url, s.gateway_key, s.ca_file, 10};
    account_ = testing::make_test_account(deployment_->dir() + "/backend.json", gateway, "tester", "tester@plimora.test");
    start_session(Session{account_.id, account_.member_number, account_.token, account_.email, "", ""});
    window_ = std::make_unique<WindowClass>();
    window_->set_message_box([this](QMessageBox& box) {
      titles_.push_back(box.windowTitle());
      if (const char* shots = std::getenv("PLIMORA_SCREENSHOT_DIR"); shots && box.windowTitle() == QString::fromUtf8("시스템 테스트 결과")) {
        box.show();
        QApplication::processEvents();
        box.grab().save(QString::fromUtf8(shots) + (box.icon() == QMessageBox::Information ? "/selftest-01-all-passed.png"
                                                                                          : "/selftest-02-failures.png"));
        box.hide();
      }
      if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->click();
    });
  }
  void TearDown() override {
    window_.reset();
    start_session(Session{});
    config_secure::reset_for_tests();
    set_service_settings(ServiceSettings{});
    if (previous_) set_platform(std::move(previous_));
    deployment_.reset();
    relay_.reset();
    sftp_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Runs the test from its button's handler and waits for the results.
  QString run() {
    SelfTest* t = self_test_of(*window_);
    EXPECT_NE(t, nullptr);
    QSignalSpy shown(t, &SelfTest::results_shown);
    window_->run_handler("run_system_test");
    if (shown.isEmpty()) {
      EXPECT_TRUE(shown.wait(180000));
    }
    return shown.isEmpty() ? QString() : shown.front().at(0).toString();
  }
  std::string flag() {
    auto a = mysqll(sql::kSelfTestOfMember, {account_.id});
    return a && !a->empty() && (*a)[0]["테스트"].is_string() ? (*a)[0]["테스트"].get<std::string>() : "";
  }

  std::unique_ptr<update_test::UpdateServer> sftp_;
  std::unique_ptr<mail_test::MailboxServer> relay_;
  std::unique_ptr<backend_test::Deployment> deployment_;
  std::unique_ptr<Platform> previous_;
  std::unique_ptr<WindowClass> window_;
  testing::TestAccount account_;
  std::vector<QString> titles_;
  std::string dir_;
};

TEST_F(SelfTestRun, AllFourPassTheSummaryIsMailedAndTheFlagIsSet) {
  start(true);
  const QString result = run();
  EXPECT_EQ(count_successes(result), 4) << result.toStdString();
  EXPECT_EQ(count_failures(result), 0);
  SelfTest* t = self_test_of(*window_);
  // The progress box is gone once the results are shown.
  EXPECT_TRUE(!t->progress_box() || !t->progress_box()->isVisible());
  EXPECT_TRUE(t->last_result_detail.contains(QString::fromUtf8("완벽합니다! 시스템이 정상 작동합니다. (4/4)")));
  EXPECT_TRUE(t->last_result_detail.contains(QString::fromUtf8("📧 테스트 결과를 tester@plimora.test로 발송했습니다.")));
  ASSERT_EQ(relay_->count(), 1u);
  json m = relay_->message(1);
  EXPECT_EQ(m["rcpt_to"], "tester@plimora.test");
  EXPECT_EQ(m["subject"], "[Plimora] ✅ 시스템 테스트 완료 (4/4)");
  EXPECT_EQ(flag(), "완료");
  EXPECT_FALSE(fs::exists(dir_ + "/sftp_test_download.txt"));
  EXPECT_FALSE(fs::exists(dir_ + "/sftp_test_download.tmp"));
}

TEST_F(SelfTestRun, NoSftpPasswordAndNoMailRouteAreReportedAsSuch) {
  start(false);
  relay_.reset();  // the back end cannot relay: both routes fail
  const QString result = run();
  EXPECT_TRUE(result.contains(QString::fromUtf8("SFTP 연결: ❌ 실패 - SFTP 설정 정보가 없습니다"))) << result.toStdString();
  EXPECT_TRUE(result.contains(QString::fromUtf8("이메일 발송: ❌ 실패 - SMTP 및 서버 API 모든 방식 실패")));
  EXPECT_EQ(count_successes(result), 2);
  SelfTest* t = self_test_of(*window_);
  EXPECT_TRUE(t->last_result_detail.contains(QString::fromUtf8("(성공: 2/4, 실패: 2/4)")));
  // Never claimed as mailed.
  EXPECT_FALSE(t->last_result_detail.contains(QString::fromUtf8("발송했습니다")));
  EXPECT_EQ(flag(), "완료");
}

// The recommendation after sign-in goes once the real test has passed.
TEST_F(SelfTestRun, RecommendedBeforeTheTestRanAndNotAfter) {
  start(true);
  const QString recommended = QString::fromUtf8("🔧 시스템 테스트 권장");
  SelfTest* t = self_test_of(*window_);
  ASSERT_NE(t, nullptr);
  t->check_system_test_needed();
  EXPECT_NE(std::find(titles_.begin(), titles_.end(), recommended), titles_.end());
  EXPECT_EQ(count_successes(run()), 4);
  titles_.clear();
  t->check_system_test_needed();
  EXPECT_EQ(std::find(titles_.begin(), titles_.end(), recommended), titles_.end());
}

}  // namespace
}  // namespace plimora::selftest
