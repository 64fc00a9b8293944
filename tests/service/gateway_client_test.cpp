#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "core/log.h"
#include "service/gateway_client.h"
#include "service/loop_guard_report.h"
#include "service/records.h"
#include "service/service_settings.h"
#include "service/statements.h"
#include "tests/service/support/backend_process.h"
#include "tests/service/support/https_test_server.h"
#include "tests/service/support/loopback_pki.h"
#include "tests/service/support/temp_dir.h"
#include "tests/support/test_account.h"

using namespace plimora;
using nlohmann::ordered_json;
using plimora::test_support::TempDir;

namespace {

struct Suite {
  TempDir dir{"plimora-gateway"};
  test_support::LoopbackPki pki = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, dir.file("pki"));
};
Suite& suite() {
  static Suite s;
  return s;
}

std::uintmax_t log_size() {
  std::error_code ec;
  auto n = std::filesystem::file_size(log_path(), ec);
  return ec ? 0 : n;
}

// A stand-in gateway: records each request body, answers with the status and body set by the test.
class GatewayStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate_ = release_.get_future().share();
    server_ = std::make_unique<test_support::HttpsTestServer>(suite().pki.server_cert, suite().pki.server_key);
    // The client keeps its connection; a short keep-alive lets the server stop soon after.
    server_->routes().set_keep_alive_max_count(100);
    server_->routes().set_keep_alive_timeout(1);
    server_->routes().Post("/api/sql", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      bodies_.push_back(req.body);
      content_types_.push_back(req.get_header_value("Content-Type"));
      client_ports_.insert(req.remote_port);
      res.status = status_;
      res.set_content(answer_, "application/json");
    });
    // Answers with the request's own params, to tell concurrent calls apart.
    server_->routes().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      auto request = ordered_json::parse(req.body);
      res.set_content(ordered_json::array({{{"params", request["params"]}}}).dump(), "application/json");
    });
    server_->routes().Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
      gate_.wait();
      res.set_content("[]", "application/json");
    });
    server_->start();
  }
  void TearDown() override {
    release_.set_value();
    server_->stop();
    set_service_settings({});
  }

  GatewayEndpoint endpoint(const std::string& path = "/api/sql") const {
    return GatewayEndpoint{server_->url(path), "k1", suite().pki.ca_bundle, 5};
  }
  void answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    answer_ = std::move(body);
  }
  std::vector<std::string> bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }

  std::unique_ptr<test_support::HttpsTestServer> server_;
  std::promise<void> release_;
  std::shared_future<void> gate_;
  std::mutex mutex_;
  int status_ = 200;
  std::string answer_ = "[]";
  std::vector<std::string> bodies_;
  std::vector<std::string> content_types_;
  std::set<int> client_ports_;  // one per connection the server accepted
};

TEST_F(GatewayStandInTest, RequestIsSqlParamsKeyInThatOrder) {
  mysqll_at(endpoint(), sql::kGatewayCheck);
  mysqll_at(endpoint(), sql::kModeOfMember, {"kim", 7});
  mysqll_at(endpoint(), sql::kFirstJobOfUser, {"따옴표\"와 \\ 역슬래시"});
  auto sent = bodies();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], R"({"sql":"SELECT 1 as test_result","params":null,"key":"k1"})");
  EXPECT_EQ(sent[1], std::string(R"({"sql":")") + "SELECT `모드` FROM `태그Plimora회원` WHERE `id` = ? AND `회원고유번호` = ?" +
                         R"(","params":["kim",7],"key":"k1"})");
  EXPECT_EQ(ordered_json::parse(sent[2])["params"][0], "따옴표\"와 \\ 역슬래시");
  EXPECT_EQ(content_types_[0], "application/json");
}

TEST_F(GatewayStandInTest, SessionGrantAndDeviceFollowTheKeyOnlyWhenGiven) {
  mysqll_at(endpoint(), sql::kGatewayCheck, {}, GatewayExtras{"tok", "", ""});
  mysqll_at(endpoint(), sql::kGatewayCheck, {}, GatewayExtras{"", "g1", "d1"});
  ServiceSettings s;
  s.gateway_url = server_->url("/api/sql");
  s.gateway_key = "k2";
  s.ca_file = suite().pki.ca_bundle;
  set_service_settings(s);
  set_session_token("signed-in");
  mysqll(sql::kGatewayCheck);
  EXPECT_EQ(session_header(), "X-Plimora-Session: signed-in");
  set_session_token("");
  mysqll(sql::kGatewayCheck);
  EXPECT_EQ(session_header(), "");
  auto sent = bodies();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], R"({"sql":"SELECT 1 as test_result","params":null,"key":"k1","session":"tok"})");
  EXPECT_EQ(sent[1], R"({"sql":"SELECT 1 as test_result","params":null,"key":"k1","grant":"g1","device":"d1"})");
  EXPECT_EQ(sent[2], R"({"sql":"SELECT 1 as test_result","params":null,"key":"k2","session":"signed-in"})");
  EXPECT_EQ(sent[3], R"({"sql":"SELECT 1 as test_result","params":null,"key":"k2"})");
}

TEST_F(GatewayStandInTest, ConsecutiveStatementsShareOneConnection) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(mysqll_at(endpoint(), sql::kGatewayCheck));
  EXPECT_EQ(bodies().size(), 20u);
  EXPECT_EQ(client_ports_.size(), 1u);
}

TEST_F(GatewayStandInTest, AnswerIsReturnedAsParsed) {
  struct Case {
    int status;
    const char* body;
    bool answered;
  } cases[] = {
      {200, R"([{"일련":"3","c":2,"z":null}])", true},
      {200, "[]", true},
      {200, R"({"b":1,"a":2})", true},
      {201, "{}", true},
      {500, R"({"error":"database"})", false},
      {401, R"({"error":"key"})", false},
      {403, "[]", false},
      {404, "[]", false},
      {200, "[{\"a\":", false},
      {200, "", false},
      {200, "<html>maintenance</html>", false},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    auto got = mysqll_at(endpoint(), sql::kGatewayCheck);
    ASSERT_EQ(got.has_value(), c.answered) << c.status << " " << c.body;
    if (got) {
      EXPECT_EQ(got->dump(), ordered_json::parse(c.body).dump()) << c.body;  // order kept
    }
  }
  answer(200, "[]");
  auto empty = mysqll_at(endpoint(), sql::kPendingJobs, {"kim", 7});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->is_array());
  EXPECT_TRUE(empty->empty());
}

TEST_F(GatewayStandInTest, TransportFailuresGiveNothingAndLogNothing) {
  auto before = log_size();
  GatewayEndpoint slow = endpoint("/slow");
  slow.timeout_seconds = 0.3;
  EXPECT_FALSE(mysqll_at(slow, sql::kGatewayCheck));

  GatewayEndpoint wrong_ca = endpoint();
  wrong_ca.ca_file = "";  // the system roots do not know the local CA
  EXPECT_FALSE(mysqll_at(wrong_ca, sql::kGatewayCheck));

  GatewayEndpoint closed = endpoint();
  closed.url = "https://127.0.0.1:1/api/sql";
  EXPECT_FALSE(mysqll_at(closed, sql::kGatewayCheck));

  EXPECT_FALSE(mysqll_at(GatewayEndpoint{}, sql::kGatewayCheck));
  EXPECT_FALSE(mysqll_at(endpoint(), sql::kFirstJobOfUser, {std::string("\xff\xfe")}));  // not UTF-8
  EXPECT_EQ(log_size(), before);
  EXPECT_EQ(bodies().size(), 0u);  // nothing retried, nothing half-sent
}

TEST_F(GatewayStandInTest, KeyIsNeverSentOverPlainHttp) {
  httplib::Server plain;
  std::atomic<int> requests{0};
  plain.Post("/api/sql", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("[]", "application/json");
  });
  int port = plain.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { plain.listen_after_bind(); });
  while (!plain.is_running()) std::this_thread::yield();
  GatewayEndpoint e = endpoint();
  e.url = "http://127.0.0.1:" + std::to_string(port) + "/api/sql";
  EXPECT_FALSE(mysqll_at(e, sql::kGatewayCheck));
  plain.stop();
  serving.join();
  EXPECT_EQ(requests.load(), 0);
}

TEST_F(GatewayStandInTest, ProcessWideCallUsesTheServiceSettings) {
  EXPECT_FALSE(mysqll(sql::kGatewayCheck));  // no address yet
  ServiceSettings s;
  s.gateway_url = server_->url("/api/sql");
  s.gateway_key = "start-up key";
  s.ca_file = suite().pki.ca_bundle;
  set_service_settings(s);
  answer(200, R"([{"test_result":1}])");
  auto got = mysqll(sql::kGatewayCheck);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0]["test_result"], 1);
  EXPECT_EQ(ordered_json::parse(bodies().back())["key"], "start-up key");
}

TEST_F(GatewayStandInTest, ConcurrentCallsDoNotInterfere) {
  std::atomic<int> matched{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        auto got = mysqll_at(endpoint("/echo"), sql::kJobForStart, {t * 100 + i});
        if (got && (*got)[0]["params"] == ordered_json::array({t * 100 + i})) ++matched;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(matched.load(), 128);
}

// The real back end on loopback with a fresh SQLite database.
class GatewayBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new TempDir("plimora-gateway-backend");
    test_support::BackendOptions o;
    o.program = std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-backend";
    o.work_dir = work_->path();
    o.pki = suite().pki;
    o.gateway_key = "backend-test-key";
    backend_ = new test_support::BackendProcess(o);
    owner_ = new plimora::testing::TestAccount(plimora::testing::make_test_account(
        work_->path() + "/backend.json", {backend_->gateway_url(), "backend-test-key", suite().pki.ca_bundle, 10}, "gw-owner"));
  }
  static void TearDownTestSuite() {
    delete owner_;
    delete backend_;
    delete work_;
  }
  // Signed in as the suite's member.
  void SetUp() override {
    ServiceSettings s;
    s.gateway_url = backend_->gateway_url();
    s.gateway_key = "backend-test-key";
    s.ca_file = suite().pki.ca_bundle;
    set_service_settings(s);
    set_session_token(owner_->token);
  }
  void TearDown() override {
    set_session_token("");
    set_service_settings({});
  }

  static long long run_on_database(const std::string& statement) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(backend_->database_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
  }

  static long long count_rows(const std::string& table_and_condition) {
    sqlite3* db = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(backend_->database_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      std::string q = "SELECT count(*) FROM " + table_and_condition;
      if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
  }

  static TempDir* work_;
  static test_support::BackendProcess* backend_;
  static plimora::testing::TestAccount* owner_;
};

TempDir* GatewayBackendTest::work_ = nullptr;
test_support::BackendProcess* GatewayBackendTest::backend_ = nullptr;
plimora::testing::TestAccount* GatewayBackendTest::owner_ = nullptr;

TEST_F(GatewayBackendTest, StatementsWithoutParametersRun) {
  auto check = mysqll(sql::kGatewayCheck);
  ASSERT_TRUE(check);
  EXPECT_EQ(row_integer((*check)[0], "test_result"), 1);
  auto notices = mysqll(sql::kNoticesAtStart);
  ASSERT_TRUE(notices);
  EXPECT_EQ(notices->size(), 10u);
}

TEST_F(GatewayBackendTest, WrongKeyAndUnknownStatementGiveNothing) {
  GatewayEndpoint wrong{backend_->gateway_url(), "not-the-key", suite().pki.ca_bundle, 5};
  EXPECT_FALSE(mysqll_at(wrong, sql::kGatewayCheck));
  GatewayEndpoint none{backend_->gateway_url(), "", suite().pki.ca_bundle, 5};
  EXPECT_FALSE(mysqll_at(none, sql::kGatewayCheck));
  EXPECT_FALSE(mysqll("SELECT * FROM `태그Plimora회원`"));
  EXPECT_FALSE(mysqll("SELECT 2 as test_result"));
}

TEST_F(GatewayBackendTest, EveryClientStatementIsAllowed) {
  // Each statement runs signed in, with text parameters (integers where the column is numeric,
  // the member's own name and number where an insert names the owner); what matters here is
  // that none is refused. The sign-up insert and the password update need a mailed code's grant
  // or a confirmed current password; the back end's tests cover them.
  for (const std::string& statement : sql::all_statements()) {
    if (statement == sql::kInsertMember || statement == sql::kSetPassword) continue;
    size_t placeholders = std::count(statement.begin(), statement.end(), '?');
    SqlParams params;
    for (size_t i = 0; i < placeholders; ++i) params.push_back(0);
    if (statement.find("LIMIT ?") == std::string::npos)
      for (auto& p : params) p = "0";
    if (statement == sql::kInsertJobNormal || statement == sql::kInsertJobLite) {
      params[0] = owner_->id;
      params[1] = owner_->member_number;
    }
    EXPECT_TRUE(mysqll(statement, params).has_value()) << statement;
  }
}

TEST_F(GatewayBackendTest, DatabaseFailureAnsweredWithJsonGivesNothing) {
  // A missing table makes a 500 with a JSON body.
  ASSERT_EQ(run_on_database("ALTER TABLE `태그Plimora_알림` RENAME TO `알림_away`"), SQLITE_OK);
  auto failed = mysqll(sql::kOpenAlerts, {owner_->id});
  ASSERT_EQ(run_on_database("ALTER TABLE `알림_away` RENAME TO `태그Plimora_알림`"), SQLITE_OK);
  EXPECT_FALSE(failed);
  auto rows = mysqll(sql::kOpenAlerts, {owner_->id});
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

TEST_F(GatewayBackendTest, MemberRowsRoundTripWithoutThePassword) {
  auto none = mysqll(sql::kMemberIdById, {"gw-user"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  plimora::testing::create_member(work_->path() + "/backend.json", "gw-user", "gw@example.kr", "pw-1234-long");
  auto rows = mysqll(sql::kMemberByLogin, {"gw-user", "pw-1234-long"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  MemberRecord m = member_from_row((*rows)[0]);
  EXPECT_EQ(m.id, "gw-user");
  EXPECT_EQ(m.email, "gw@example.kr");
  EXPECT_GT(m.회원고유번호, 0);
  // `pw` holds a session token, never the password or its hash.
  EXPECT_EQ(m.pw.size(), 64u);
  EXPECT_EQ(m.pw.find("argon2"), std::string::npos);
  auto wrong = mysqll(sql::kMemberByLogin, {"gw-user", "pw-9999-long"});
  ASSERT_TRUE(wrong);
  EXPECT_TRUE(wrong->empty());
}

TEST_F(GatewayBackendTest, JobRowsReadBackAsRecords) {
  const std::string user = owner_->id;
  const long long number = owner_->member_number;
  ASSERT_TRUE(mysqll(sql::kInsertJobLite,
                     {user, number, "pdf-77", 2, "a.pdf", "2025-03-14", 12, "/home/a.pdf", "25-11-18-1"}));
  auto rows = mysqll(sql::kJobPageLite, {user, number, 0});
  ASSERT_TRUE(rows);
  auto jobs = jobs_from_rows(*rows);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_GT(jobs[0].일련, 0);
  EXPECT_EQ(jobs[0].작업종류, "해독중");
  EXPECT_EQ(jobs[0].수식제외, std::optional<std::string>("제외"));
  EXPECT_EQ(jobs[0].페이지, 12);
  ASSERT_TRUE(mysqll(sql::kCompleteJob, {9, 40960, jobs[0].일련}));
  auto after = mysqll(sql::kJobPageLite, {user, number, 0});
  ASSERT_TRUE(after);
  auto done = jobs_from_rows(*after);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].작업종류, "pdf");
  EXPECT_EQ(done[0].페이지, 9);
  EXPECT_EQ(done[0].한글작업수, 0);
  EXPECT_EQ(done[0].작업용량, 40960);
  auto normal = mysqll(sql::kJobPageNormal, {user, number, 0});
  ASSERT_TRUE(normal);
  EXPECT_TRUE(normal->empty());
}

TEST_F(GatewayBackendTest, LoopGuardReportInsertsOneRow) {
  long long before = count_rows("`태그Plimora무한` WHERE `pdfid`='loop-1'");
  inflo("loop-1", "2");
  EXPECT_EQ(count_rows("`태그Plimora무한` WHERE `pdfid`='loop-1' AND `id`='2'"), before + 1);
  GatewayLoopGuard guard;
  engine::LoopGuardReporter& reporter = guard;
  reporter.inflo("loop-1", "1");
  EXPECT_EQ(count_rows("`태그Plimora무한` WHERE `pdfid`='loop-1' AND `id`='1'"), 1);
  EXPECT_EQ(count_rows("`태그Plimora무한` WHERE `pdfid`='loop-1'"), before + 2);
}

}  // namespace
