// The two routes of a mail against real servers on loopback: the mailbox server of
// scripts/smtp-mailbox (STARTTLS and login required) and the back end's mail endpoint.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "mail/mail_routes.h"
#include "mail/mail_settings.h"
#include "service/gateway_client.h"
#include "tests/backend/backend_deployment.h"
#include "tests/mail/mailbox_server.h"
#include "tests/service/support/https_test_server.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using mail_test::MailboxServer;

const std::string kSupport = "support@plimora.test";
const std::string kToken = std::string(64, 'c');

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string log_text() { return read_all(log_path()); }

// A folder with a log of two runs and a few files to attach.
class MailFiles {
 public:
  MailFiles() {
    dir = backend_test::make_temp_dir("plimora-mailfiles");
    log = dir + "/Zibapp.log";
    std::ofstream(log) << "2026-12-17 09:00:00,000 - WARNING - 버전: 25-11-18-1\n"
                       << "2026-12-17 09:00:01,000 - ERROR - 어제의 실행: old-run-marker\n"
                       << "2026-12-18 10:00:00,000 - WARNING - 버전: 25-11-18-1\n"
                       << "2026-12-18 10:00:01,000 - ERROR - 로그인 오류 session=" << kToken << "\n"
                       << "2026-12-18 10:00:02,000 - ERROR - 파일 없음: /home/kim/문서/시험지.pdf\n"
                       << "2026-12-18 10:00:03,000 - ERROR - 회원 kim.minsu@example.kr 의 작업\n"
                       << "2026-12-18 10:00:04,000 - ERROR - 서버 API 호출 실패: HTTP 500, 응답: {\"trace\":\"secret-stack\"}\n";
    first = mail_test::write_png(dir + "/화면1.png", 320, 200);
    second = mail_test::write_png(dir + "/second.png", 200, 120);
    std::ofstream(dir + "/notes.txt") << "not an image";
  }
  ~MailFiles() { fs::remove_all(dir); }
  std::string dir, log, first, second;
};

MailJob report(const MailFiles& f, const std::string& to) {
  MailJob job;
  job.to = to;
  job.subject = kErrorReportSubject;
  job.body = "\n            kim kim@plimora.test 회원이 오류신고가 들어왔습니다..오류내용 : 변환이 멈춥니다\n        ";
  job.attachments = {f.first, f.second, f.dir + "/gone.png", f.dir + "/notes.txt"};
  job.log_path = f.log;
  return job;
}

void expect_clean_log(const std::string& sent) {
  EXPECT_EQ(sent.find("old-run-marker"), std::string::npos) << "an earlier run was sent";
  EXPECT_NE(sent.find("버전: 25-11-18-1"), std::string::npos);
  EXPECT_EQ(sent.find(kToken), std::string::npos) << sent;
  EXPECT_EQ(sent.find("kim.minsu@example.kr"), std::string::npos) << sent;
  EXPECT_NE(sent.find("k***@example.kr"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("/home/kim"), std::string::npos) << sent;
  EXPECT_NE(sent.find("시험지.pdf"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("secret-stack"), std::string::npos) << sent;
}

class DirectRoute : public ::testing::Test {
 protected:
  MailRoutes routes_for(const MailboxServer& server, const std::string& password = mail_test::kSmtpPassword) {
    MailRoutes r;
    r.settings.sender = mail_test::kSmtpUser;
    r.settings.password = password;
    r.settings.smtp_host = "127.0.0.1";
    r.settings.smtp_port = server.port();
    r.settings.ca_file = server.ca_file();
    r.wait = [this](int ms) { waits.push_back(ms); };
    r.smtp_timeout = 3;
    return r;
  }
  void SetUp() override { set_session_token(kToken); }
  void TearDown() override { set_session_token(""); }
  std::vector<int> waits;
  MailFiles files;
};

TEST_F(DirectRoute, DeliversTheReportWithTheCleanedLogAndTheScreenshots) {
  MailboxServer server;
  MailRoutes routes = routes_for(server);
  ASSERT_TRUE(routes.try_smtp_send(report(files, kSupport))) << log_text();
  ASSERT_EQ(server.count(), 1u);
  json m = server.message(1);
  EXPECT_EQ(m["auth"], "True");
  EXPECT_EQ(m["rcpt_to"], kSupport);
  EXPECT_EQ(m["subject"], "오류");
  EXPECT_NE(m["text"].get<std::string>().find("변환이 멈춥니다"), std::string::npos);
  ASSERT_EQ(m["attachments"].size(), 3u) << m.dump();
  EXPECT_EQ(m["attachments"][0]["filename"], "Zibapp.log");
  expect_clean_log(m["attachments"][0]["text"]);
  EXPECT_EQ(m["attachments"][1]["filename"], "화면1.png");
  EXPECT_EQ(m["attachments"][1]["content_type"], "image/png");
  EXPECT_EQ(m["attachments"][1]["size"], fs::file_size(files.first));
  EXPECT_EQ(m["attachments"][2]["filename"], "second.png");
  // The text file is skipped with its line; the missing one silently.
  EXPECT_NE(log_text().find("첨부 파일 처리 오류 (" + files.dir + "/notes.txt)"), std::string::npos);
  EXPECT_EQ(log_text().find("gone.png"), std::string::npos);
}

TEST_F(DirectRoute, ServersThatRefuseOrStallOrOfferNoStarttlsFailBothAttempts) {
  struct Case {
    const char* mode;
    std::string password;
  } cases[] = {{"plain", mail_test::kSmtpPassword}, {"refuse", mail_test::kSmtpPassword},
               {"stall", mail_test::kSmtpPassword}, {"normal", "wrong-password"}};
  for (const Case& c : cases) {
    MailboxServer server(c.mode);
    MailRoutes routes = routes_for(server, c.password);
    waits.clear();
    const size_t from = log_text().size();
    EXPECT_FALSE(routes.try_smtp_send(report(files, kSupport))) << c.mode;
    const std::string lines = log_text().substr(from);
    EXPECT_NE(lines.find("SMTP 발송 오류 (시도 1)"), std::string::npos) << c.mode << lines;
    EXPECT_NE(lines.find("SMTP 발송 오류 (시도 2)"), std::string::npos) << c.mode << lines;
    EXPECT_NE(lines.find("SMTP 방식 모든 시도 실패"), std::string::npos) << c.mode;
    EXPECT_EQ(waits, std::vector<int>{1000}) << c.mode;
    EXPECT_EQ(server.count(), 0u) << c.mode;
  }
}

TEST_F(DirectRoute, WithoutAnAccountNoConnectionIsMade) {
  MailboxServer server;
  MailRoutes routes = routes_for(server, "");
  const size_t from = log_text().size();
  EXPECT_FALSE(routes.try_smtp_send(report(files, kSupport)));
  EXPECT_NE(log_text().substr(from).find("SMTP 비밀번호가 없어서 서버 방식으로 전환"), std::string::npos);
  EXPECT_EQ(log_text().substr(from).find("SMTP 발송 오류"), std::string::npos);
  EXPECT_EQ(server.count(), 0u);
}

// The back end relays through the mailbox server with its own account.
class EndpointRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = std::make_unique<MailboxServer>();
    deployment_ = std::make_unique<backend_test::Deployment>(
        "sqlite", json{{"links", {{"support_email", kSupport}}},
                       {"limits", {{"mails_per_client", 3}}},
                       {"mail",
                        {{"smtp",
                          {{"host", "127.0.0.1"},
                           {"port", relay_->port()},
                           {"user", mail_test::kSmtpUser},
                           {"password", mail_test::kSmtpPassword},
                           {"ca_file", relay_->ca_file()}}}}}});
  }
  MailRoutes routes() {
    MailRoutes r;
    r.settings.endpoint = deployment_->url("/api/send_email_api.php");
    r.settings.api_key = backend_test::kMailKey;
    r.settings.ca_file = deployment_->ca_file();
    r.wait = [this](int ms) { waits.push_back(ms); };
    return r;
  }
  std::unique_ptr<MailboxServer> relay_;
  std::unique_ptr<backend_test::Deployment> deployment_;
  std::vector<int> waits;
  MailFiles files;
};

TEST_F(EndpointRoute, TheReportReachesTheSupportMailboxWithLogAndScreenshots) {
  MailRoutes r = routes();
  ASSERT_TRUE(r.try_server_send(report(files, kSupport))) << log_text() << deployment_->backend().log();
  ASSERT_EQ(relay_->count(), 1u);
  json m = relay_->message(1);
  EXPECT_EQ(m["auth"], "True");
  EXPECT_EQ(m["mail_from"], "noreply@plimora.test");
  EXPECT_EQ(m["rcpt_to"], kSupport);
  EXPECT_EQ(m["subject"], "오류");
  const std::string text = m["text"];
  EXPECT_NE(text.find("변환이 멈춥니다"), std::string::npos) << text;
  EXPECT_NE(text.find("로그인하지 않은 Plimora 프로그램"), std::string::npos) << text;
  ASSERT_EQ(m["attachments"].size(), 3u) << m.dump();
  EXPECT_EQ(m["attachments"][0]["filename"], "Zibapp.log");
  expect_clean_log(m["attachments"][0]["text"]);
  EXPECT_EQ(m["attachments"][1]["content_type"], "image/png");
  EXPECT_EQ(m["attachments"][1]["size"], fs::file_size(files.first));
  EXPECT_EQ(m["attachments"][2]["filename"], "second.png");
}

TEST_F(EndpointRoute, OtherRecipientsAndTooManyMailsAreRefused) {
  MailRoutes r = routes();
  const size_t from = log_text().size();
  EXPECT_FALSE(r.try_server_send(report(files, "someone@example.kr")));
  EXPECT_NE(log_text().substr(from).find("서버 API 호출 실패: HTTP 403"), std::string::npos) << log_text().substr(from);
  EXPECT_EQ(relay_->count(), 0u);
  // Three an hour from one client address; the fourth is refused before any relay.
  MailJob small = report(files, kSupport);
  small.attachments.clear();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.try_server_send(small)) << i;
  EXPECT_FALSE(r.try_server_send(small));
  EXPECT_EQ(r.refusal, "메일을 너무 자주 보냈습니다. 잠시 후 다시 시도해 주세요.");
  EXPECT_EQ(relay_->count(), 3u);
  EXPECT_TRUE(waits.empty());
}

TEST_F(EndpointRoute, FiveLargeScreenshotsAreReducedAndDelivered) {
  // About 20 MB each: noise does not compress.
  const std::string big = mail_test::write_png(files.dir + "/big0.png", 2600, 2000, true);
  ASSERT_GT(fs::file_size(big), 15u * 1000 * 1000);
  MailJob job = report(files, kSupport);
  job.attachments.clear();
  for (int i = 0; i < 5; ++i) {
    std::string copy = files.dir + "/big" + std::to_string(i + 1) + ".png";
    fs::copy_file(big, copy);
    job.attachments.push_back(copy);
  }
  std::vector<smtp::Attachment> prepared = prepare_screenshots(job.attachments);
  ASSERT_EQ(prepared.size(), 5u);
  size_t total = 0;
  for (const auto& a : prepared) {
    EXPECT_LE(a.data.size(), kScreenshotsTotalBytes / 5);
    EXPECT_EQ(a.content_type, "image/jpeg");
    total += a.data.size();
  }
  EXPECT_LE(total, kScreenshotsTotalBytes);
  MailRoutes r = routes();
  ASSERT_TRUE(r.try_server_send(job)) << log_text();
  json m = relay_->message(1);
  ASSERT_EQ(m["attachments"].size(), 6u);
  EXPECT_EQ(m["attachments"][5]["filename"], "big5.jpg");
}

TEST_F(EndpointRoute, AnEndpointThatIsDownIsTriedThreeTimes) {
  MailRoutes r = routes();
  deployment_->backend().kill_hard();  // down, as after a crash
  const size_t from = log_text().size();
  EXPECT_FALSE(r.try_server_send(report(files, kSupport)));
  const std::string lines = log_text().substr(from);
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(lines.find("서버 API 이메일 발송 오류 (시도 " + std::to_string(n) + ")"), std::string::npos) << lines;
  EXPECT_NE(lines.find("서버 API 모든 재시도 실패 - 기타 오류"), std::string::npos);
  EXPECT_EQ(waits, (std::vector<int>{1000, 2000}));
}

// Answers of an endpoint that misbehaves, from a test server.
TEST(EndpointAnswers, BadGatewayRetriesRefusalsDoNot) {
  MailFiles files;
  MailboxServer pki_holder;  // its certificate serves the test endpoint
  struct Case {
    const char* what;
    int status;
    std::string body;
    int requests;
    std::vector<int> waits;
    std::string line;
    bool unexpected_502;
  } cases[] = {
      {"502 while loading", 502, "페이지 로딩 중", 3, {1000, 2000}, "서버 API 모든 재시도 실패 - 502 오류", false},
      {"502 otherwise", 502, "bad", 3, {1000, 2000}, "예상과 다른 502 오류 - 데이터 문제일 가능성", true},
      {"success false", 200, R"({"success":false,"error":"quota"})", 1, {}, "서버 API 이메일 발송 실패: quota", false},
      {"no error text", 200, R"({"success":false})", 1, {}, "서버 API 이메일 발송 실패: Unknown server error", false},
      {"other status", 500, "oops", 1, {}, "서버 API 호출 실패: HTTP 500", false},
  };
  for (const Case& c : cases) {
    test_support::HttpsTestServer server(pki_holder.dir() + "/pki/server.crt", pki_holder.dir() + "/pki/server.key");
    int requests = 0;
    server.routes().Post("/api/send_email_api.php", [&](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    server.start();
    MailRoutes r;
    r.settings.endpoint = server.url("/api/send_email_api.php");
    r.settings.ca_file = pki_holder.ca_file();
    std::vector<int> waits;
    r.wait = [&](int ms) { waits.push_back(ms); };
    const size_t from = log_text().size();
    EXPECT_FALSE(r.try_server_send(report(files, kSupport))) << c.what;
    const std::string lines = log_text().substr(from);
    EXPECT_EQ(requests, c.requests) << c.what;
    EXPECT_EQ(waits, c.waits) << c.what;
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << "\n" << lines;
    EXPECT_EQ(lines.find("예상과 다른 502") != std::string::npos, c.unexpected_502) << c.what;
  }
}

TEST(EndpointAnswers, TimeOutsAreRetriedWithLongerLimits) {
  MailFiles files;
  MailboxServer pki_holder;
  test_support::HttpsTestServer server(pki_holder.dir() + "/pki/server.crt", pki_holder.dir() + "/pki/server.key");
  std::atomic<int> requests{0};
  std::atomic<bool> release{false};
  server.routes().Post("/api/send_email_api.php", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    res.set_content(R"({"success":true})", "application/json");
  });
  server.start();
  MailRoutes r;
  r.settings.endpoint = server.url("/api/send_email_api.php");
  r.settings.ca_file = pki_holder.ca_file();
  r.endpoint_timeout = 0.5;  // 0.5, 10.5, 20.5 s: the test releases the server after the third starts
  std::vector<int> waits;
  r.wait = [&](int ms) { waits.push_back(ms); };
  MailJob job = report(files, kSupport);
  job.attachments.clear();
  std::thread releaser([&] {
    while (requests < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Hold the first request past its limit only.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    release = true;
  });
  const size_t from = log_text().size();
  EXPECT_TRUE(r.try_server_send(job));
  releaser.join();
  const std::string lines = log_text().substr(from);
  EXPECT_NE(lines.find("서버 API 타임아웃 (시도 1)"), std::string::npos) << lines;
  EXPECT_EQ(waits, std::vector<int>{1000});
  EXPECT_EQ(requests, 2);
}

// The service's own mail account is never taken from the settings table: only an account meant
// for clients opens the direct route.
TEST(MailSettings, OnlyAClientAccountOpensTheDirectRoute) {
  struct Case {
    const char* name;
    config_secure::ConfigMap table;
    bool direct;
  };
  const Case cases[] = {
      {"the service's account", {{"EMAIL_USER", "noreply@x.test"}, {"EMAIL_PASSWORD", "pw"}, {"SMTP_SERVER", "smtp.x.test"}},
       false},
      {"a client account", {{"CLIENT_SMTP_USER", "teacher@x.test"}, {"CLIENT_SMTP_PASSWORD", "pw"}, {"SMTP_SERVER", "smtp.x.test"}},
       true},
      {"a client account without a server", {{"CLIENT_SMTP_USER", "teacher@x.test"}, {"CLIENT_SMTP_PASSWORD", "pw"}}, false},
      {"a client name with the service's password",
       {{"CLIENT_SMTP_USER", "teacher@x.test"}, {"EMAIL_PASSWORD", "pw"}, {"SMTP_SERVER", "smtp.x.test"}}, false},
  };
  for (const Case& c : cases) {
    const MailSettings s = mail_settings_from(c.table);
    EXPECT_EQ(s.has_smtp_account(), c.direct) << c.name;
    if (c.direct) {
      EXPECT_EQ(s.sender, "teacher@x.test") << c.name;
    }
  }
}

}  // namespace
}  // namespace plimora
