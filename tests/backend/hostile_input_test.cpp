// Input a careless or hostile client can send, checked without a socket: statements the planner
// must refuse, subjects the mail builder must end on, headers that must not reach the recognition
// service, gateway requests whose values do not fit their columns.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "backend/server/allow_list.h"
#include "backend/server/http_fetch.h"
#include "backend/server/mail_endpoint.h"
#include "backend/server/password_hash.h"
#include "backend/server/request_limits.h"
#include "backend/server/result_files.h"
#include "backend/server/schema.h"
#include "backend/server/sessions.h"
#include "backend/server/sql_gateway.h"
#include "backend/server/sqlite_database.h"
#include "backend/server/statement_plan.h"
#include "core/version.h"
#include "service/statements.h"
#include "tests/backend/backend_process.h"

namespace plimora::backend {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(HostileStatements, PasswordConditionsThePlannerCannotRunAreRefusedNotCrashed) {
  const char* const statements[] = {
      "SELECT 1 where `pw`=?",
      "SELECT `id` where `id`=? and `pw`=?",
      "SELECT 1 WHERE `pw` = ? AND 1 = 1",
      "DELETE where `pw`=?",
  };
  for (const char* s : statements) {
    try {
      plan_statement(s, key_column_of);
      ADD_FAILURE() << "planned: " << s;
    } catch (const UnsupportedStatement&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << s << ": " << e.what();
    }
  }
}

TEST(HostileMail, SubjectsOfAnyBytesEndInEncodedWords) {
  const std::string continuation(200, '\x80');
  const std::string mixed = "가" + std::string(60, '\xbf') + "나다";
  for (const std::string& subject : {continuation, mixed, std::string(3000, '\xa0')}) {
    std::string mail = build_mail("from@plimora.test", MailRequest{"to@plimora.test", subject, "body", true, {}}, "plimora.test");
    size_t start = mail.find("Subject: ");
    size_t end = mail.find("\r\nDate: ");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string header = mail.substr(start, end - start);
    size_t words = 0;
    for (size_t at = header.find("=?UTF-8?B?"); at != std::string::npos; at = header.find("=?UTF-8?B?", at + 1)) ++words;
    EXPECT_GE(words, subject.size() / 45) << subject.size();
    EXPECT_LE(words, subject.size() / 45 + 2) << subject.size();
  }
}

BackendConfig recognition_config(const std::string& dir) {
  return parse_config(R"({"gateway_key": "k", "plain_http": true,
      "recognition": {"base_url": "https://rec.local/v3/pdf/", "app_id": "cfg-id", "app_key": "cfg-key"}})", dir);
}

TEST(HostileHeaders, ControlCharactersNeverReachAnOutgoingRequest) {
  std::string dir = backend_test::make_temp_dir("plimora-headers");
  BackendConfig config = recognition_config(dir);
  int fetched = 0;
  Fetcher fetch = [&](const std::string&, const std::vector<std::pair<std::string, std::string>>&) {
    ++fetched;
    return FetchResult{true, 200, "{}", ""};
  };
  const std::pair<std::string, std::string> keys[] = {
      {"id\r\nX-Injected: 1", "key"}, {"id", "key\nX-Injected: 1"}, {"id\r", "key"}, {"id", std::string("k\0y", 3)},
      {"id\x7f", "key"},          {"id\t", "key"},
  };
  for (const auto& [id, key] : keys) {
    auto a = save_json_data(config, {{"pdfid", "p1"}, {"mathapi_url", "https://rec.local/v3/pdf/"}, {"app_id", id}, {"app_key", key}}, fetch);
    EXPECT_EQ(a.status, 400) << json(id).dump() << " " << json(key).dump();
  }
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(save_json_data(config, {{"pdfid", "p1"}, {"mathapi_url", "https://rec.local/v3/pdf/"}, {"app_id", "a-b"}, {"app_key", "c d"}}, fetch).status, 200);
  EXPECT_EQ(fetched, 1);

  // The fetch itself sends no header with a control character (nothing is connected to).
  for (const auto& header : std::vector<std::pair<std::string, std::string>>{
           {"app_id", "x\r\nX-Injected: 1"}, {"app_id", std::string("x\0y", 3)}, {"X-A\r\nB", "v"}, {"a:b", "v"}}) {
    FetchResult r = http_get("http://127.0.0.1:9/", {header}, "", 5, 1024);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "control character in a request header") << json(header.first).dump();
  }
  fs::remove_all(dir);
}

TEST(HostilePasswords, AFloodOfChecksIsRefusedBeyondTheQueueNotQueuedForever) {
  const std::string stored = hash_password("right-password");
  std::atomic<int> matched{0}, busy{0}, other{0}, ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> guesses;
  // Every guess waits at the gate, so the flood arrives at once however slowly threads start
  // while others hash (each hash maps 64 MiB).
  for (int i = 0; i < 200; ++i) {
    guesses.emplace_back([&] {
      ++ready;
      while (!go.load()) std::this_thread::yield();
      try {
        (password_matches("right-password", stored) ? matched : other)++;
      } catch (const PasswordWorkBusy&) {
        busy++;
      }
    });
  }
  while (ready.load() < 200) std::this_thread::yield();
  go = true;
  for (auto& t : guesses) t.join();
  EXPECT_GT(busy.load(), 0);
  EXPECT_GE(matched.load(), 4 + 64 - 1);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(matched + busy, 200);
  EXPECT_TRUE(password_matches("right-password", stored));  // and the queue is free again
}

// The upload route's large limit is a POST's: any other method there, which no route reads,
// keeps the common limit, so nobody can make the back end hold a scan-sized body for nothing.
TEST(BodyLimitsOfRoutes, OnlyAPostToTheUploadRouteMayBeLarge) {
  const BodyLimits limits{"/api/sql", {"/v3/pdf/", "/v3/pdf"}, 200u << 20};
  const std::string large = std::to_string(100u << 20);
  struct Case {
    const char* method;
    const char* path;
    bool refused;
  } cases[] = {{"POST", "/v3/pdf/", false}, {"POST", "/v3/pdf", false}, {"PUT", "/v3/pdf/", true},
               {"PATCH", "/v3/pdf", true},  {"DELETE", "/v3/pdf/", true}, {"POST", "/api/sql", true},
               {"POST", "/v3/other", true}};
  for (const auto& c : cases) {
    auto answer = refuse_body(limits, c.method, c.path, "", large);
    EXPECT_EQ(answer.has_value(), c.refused) << c.method << " " << c.path;
    if (answer) {
      EXPECT_EQ(answer->status, 413) << c.method << " " << c.path;
    }
  }
}

class HostileGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = backend_test::make_temp_dir("plimora-hostile");
    conn_ = open_sqlite(dir_ + "/p.db");
    create_schema(*conn_, kVersion);
    conn_->execute("INSERT INTO `태그Plimora회원` (`id`, `pw`, `email`) VALUES ('alice', '', 'alice@plimora.test')", {});
    number_ = conn_->execute("SELECT `회원고유번호` AS n FROM `태그Plimora회원`", {}).rows.at(0).at("n").get<long long>();
    token_ = issue_session(*conn_, number_);
  }
  void TearDown() override {
    conn_.reset();
    fs::remove_all(dir_);
  }
  std::string body(const char* statement, const json& params, const json& extra = json::object()) const {
    json b = {{"sql", statement}, {"params", params}, {"key", "the-key"}, {"session", token_}};
    b.update(extra);
    return b.dump();
  }
  std::string dir_;
  std::unique_ptr<Connection> conn_;
  long long number_ = 0;
  std::string token_;
  AllowList list_{client_statements(), key_column_of};
};

TEST_F(HostileGateway, InsertValuesMustFitTheirColumns) {
  ConnectionPool pool([this] { return open_sqlite(dir_ + "/p.db"); }, 1);
  SqlGateway gateway("the-key", list_, pool);
  const json job = {"alice", number_, "job-1", 2, "a.pdf", "2026-12-18", 3, "C:\\a.pdf", kVersion};
  struct Case {
    const char* statement;
    json params;
    const char* error;
  };
  auto with = [](json p, size_t i, json v) {
    p[i] = std::move(v);
    return p;
  };
  const Case cases[] = {
      {sql::kInsertMember, {nullptr, "long-enough-pw", "n@plimora.test", "2026-12-18"}, "id is required"},
      {sql::kInsertMember, {"", "long-enough-pw", "n@plimora.test", "2026-12-18"}, "id is required"},
      {sql::kInsertMember, {"newbie", nullptr, "n@plimora.test", "2026-12-18"}, "pw is required"},
      {sql::kInsertMember, {"newbie", "", "n@plimora.test", "2026-12-18"}, "pw is required"},
      {sql::kInsertMember, {true, "long-enough-pw", "n@plimora.test", "2026-12-18"}, "id must be text"},
      {sql::kInsertMember, {std::string(192, 'a'), "long-enough-pw", "n@plimora.test", "2026-12-18"}, "id is too long"},
      {sql::kInsertJobNormal, with(job, 3, "two"), "단 must be a whole number"},
      {sql::kInsertJobNormal, with(job, 6, 2.5), "페이지 must be a whole number"},
      {sql::kInsertJobNormal, with(job, 2, nullptr), "pdfid is required"},
      {sql::kInsertLoopGuard, {"job-1", nullptr}, "id is required"},
  };
  for (const auto& c : cases) {
    auto a = gateway.handle(body(c.statement, c.params, {{"grant", "g"}, {"device", "d"}}));
    EXPECT_EQ(a.status, 400) << c.params.dump() << " " << a.body;
    EXPECT_EQ(json::parse(a.body).value("error", ""), c.error) << c.params.dump();
  }
  EXPECT_EQ(conn_->execute("SELECT COUNT(*) AS n FROM `태그Plimora작업목록`", {}).rows[0].at("n"), 0);
  EXPECT_EQ(conn_->execute("SELECT COUNT(*) AS n FROM `태그Plimora회원`", {}).rows[0].at("n"), 1);
  // The same job with its values in shape is stored; digits as text are a whole number.
  auto ok = gateway.handle(body(sql::kInsertJobNormal, with(job, 3, "2")));
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_GT(json::parse(ok.body).at("insert_id").get<long long>(), 0);
}

TEST_F(HostileGateway, OnlyAnInsertAnswersAnInsertId) {
  ConnectionPool pool([this] { return open_sqlite(dir_ + "/p.db"); }, 1);
  SqlGateway gateway("the-key", list_, pool);
  auto inserted = gateway.handle(body(sql::kInsertLoopGuard, {"job-1", "1"}));
  ASSERT_EQ(inserted.status, 200) << inserted.body;
  EXPECT_GT(json::parse(inserted.body).at("insert_id").get<long long>(), 0);
  // The same pooled connection still holds that insert's id.
  auto updated = gateway.handle(body(sql::kSetMode, {"lite", "alice", number_}));
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(json::parse(updated.body).at("affected_rows"), 1);
  EXPECT_EQ(json::parse(updated.body).at("insert_id"), 0);
}

TEST_F(HostileGateway, PagingTakesWholeNumbersOnly) {
  ConnectionPool pool([this] { return open_sqlite(dir_ + "/p.db"); }, 1);
  SqlGateway gateway("the-key", list_, pool);
  for (const json& offset : {json(""), json("x"), json(-15), json(1.5), json(nullptr)}) {
    auto a = gateway.handle(body(sql::kJobPageNormal, {"alice", number_, offset}));
    EXPECT_EQ(a.status, 400) << offset.dump() << " " << a.body;
  }
  for (const json& offset : {json(0), json("15")}) {
    auto a = gateway.handle(body(sql::kJobPageNormal, {"alice", number_, offset}));
    EXPECT_EQ(a.status, 200) << offset.dump() << " " << a.body;
  }
}

TEST_F(HostileGateway, TheKeyIsCheckedBeforeTheRequestAndParametersAreCapped) {
  ConnectionPool pool([this] { return open_sqlite(dir_ + "/p.db"); }, 1);
  SqlGateway gateway("the-key", list_, pool);
  const std::pair<std::string, int> cases[] = {
      {R"({"sql":"SELECT 1 as test_result","key":"the-key"})", 200},
      {R"({"sql":"SELECT 1 as test_result","key":"wrong"})", 401},
      {R"({"sql":"SELECT 1 as test_result","key":"the-key","key":"wrong"})", 401},
      {R"({"sql":"SELECT 1 as test_result","key":"wrong","key":"the-key"})", 401},
      {R"({"sql":"SELECT 1 as test_result","params":{"key":"the-key"}})", 401},
      {R"({"sql":"SELECT 1 as test_result","x":[{"key":"the-key"}]})", 401},
      {R"({"sql":"SELECT 1 as test_result","key":["the-key"]})", 401},
      {R"({"key":"the-key","sql":"SELECT 1 as test_result",)", 400},
      {R"(["key","the-key"])", 400},
  };
  for (const auto& [request, status] : cases) EXPECT_EQ(gateway.handle(request).status, status) << request;
  json many = json::array();
  for (size_t i = 0; i <= kMaxGatewayParams; ++i) many.push_back("x");
  auto capped = gateway.handle(body(sql::kGatewayCheck, many));
  EXPECT_EQ(capped.status, 400);
  EXPECT_EQ(json::parse(capped.body).at("error"), "at most 64 parameters");
}

}  // namespace
}  // namespace plimora::backend
