// The SQL gateway of a running plimora-backend on loopback, reached through the client's own
// gateway call (mysqll_at), on SQLite and on MariaDB.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "backend/server/password_hash.h"
#include "core/version.h"
#include "service/gateway_client.h"
#include "service/http_client.h"
#include "service/statements.h"
#include "tests/backend/backend_deployment.h"
#include "tests/support/test_account.h"

namespace plimora::backend_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace sql = plimora::sql;

class GatewayServer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "mariadb") {
      std::string why;
      if (!mariadb_server(why)) GTEST_SKIP() << why;
    }
    deployment_ = std::make_unique<Deployment>(GetParam());
    endpoint_ = {deployment_->gateway_url(), kGatewayKey, deployment_->ca_file(), 10};
  }

  // One statement through the client, signed in as `as` when given; the test fails when no
  // answer came.
  GatewayAnswer call(const std::string& statement, const SqlParams& params = {}, const testing::TestAccount* as = nullptr) {
    auto answer = mysqll_at(endpoint_, statement, params, GatewayExtras{as ? as->token : "", "", ""});
    EXPECT_TRUE(answer.has_value()) << "no answer for " << statement << "\n" << deployment_->backend().log();
    return answer.value_or(GatewayAnswer());
  }

  // A member made on the back end and signed in.
  testing::TestAccount account(const std::string& id, const std::string& password = "test-password-1") {
    return testing::make_test_account(deployment_->dir() + "/backend.json", endpoint_, id, id + "@example.kr", password);
  }

  // The raw HTTP status and body for a hand-made request body.
  http::Response post(const json& body) {
    http::HttpClient client(deployment_->ca_file());
    return client.post_json(deployment_->gateway_url(), body.dump(), {10, {}, false});
  }

  long long job_count(const testing::TestAccount& a) {
    return call(sql::kJobCountOfUser, {a.id}, &a).at(0).at("count").get<long long>();
  }

  long long insert_job(const testing::TestAccount& a, const std::string& pdfid, bool lite = false) {
    auto r = call(lite ? sql::kInsertJobLite : sql::kInsertJobNormal,
                  {a.id, a.member_number, pdfid, 2, pdfid + ".pdf", "2026-12-18", 3, "C:\\pdf\\" + pdfid + ".pdf", kVersion}, &a);
    return r.at("insert_id").get<long long>();
  }

  std::unique_ptr<Deployment> deployment_;
  GatewayEndpoint endpoint_;
};

TEST_P(GatewayServer, StatementsWithoutParametersAnswerRowsAndFirstStartSeedsTables) {
  EXPECT_NE(gateway_request_body(sql::kNotices, {}, kGatewayKey).find("\"params\":null"), std::string::npos);
  auto notices = call(sql::kNoticesAtStart);
  ASSERT_TRUE(notices.is_array());
  ASSERT_EQ(notices.size(), 10u);
  long long previous = 0;
  for (const auto& row : notices) {
    EXPECT_GT(row.at("일련").get<long long>(), previous);
    previous = row.at("일련").get<long long>();
  }
  EXPECT_FALSE(notices.at(0).at("공지").get<std::string>().empty());
  EXPECT_EQ(call(sql::kGatewayCheck), GatewayAnswer::parse(R"([{"test_result": 1}])"));
  EXPECT_EQ(call(sql::kLatestVersion, {"Plimora"}).at(0).at("버전"), kVersion);

  // A second start keeps the rows it made the first time.
  deployment_->restart();
  endpoint_.url = deployment_->gateway_url();
  EXPECT_EQ(call(sql::kNotices).size(), 10u);
  EXPECT_EQ(call(sql::kLatestVersion, {"Plimora"}).size(), 1u);
}

TEST_P(GatewayServer, NoMatchingRowIsAnEmptyList) {
  auto rows = call(sql::kMemberIdById, {"nobody"});
  EXPECT_TRUE(rows.is_array());
  EXPECT_TRUE(rows.empty());
  auto kim = account("kim");
  EXPECT_TRUE(call(sql::kOpenAlerts, {"kim"}, &kim).empty());
}

TEST_P(GatewayServer, StatementsOffTheListAreRefusedAndNotRun) {
  auto kim = account("kim");
  long long first = insert_job(kim, "job-a");
  insert_job(kim, "job-b");
  const std::string delete_job = sql::kDeleteJob;
  const std::vector<std::pair<std::string, json>> refused = {
      {"DELETE FROM `태그Plimora작업목록`", nullptr},
      {"DROP TABLE `태그Plimora작업목록`", nullptr},
      {delete_job + " or 1=1", json::array({first})},
      {"DELETE from `태그Plimora작업목록` where `일련`>?", json::array({0})},
      {"delete from `태그Plimora작업목록` where `일련`=?", json::array({first})},
      {std::string(sql::kGatewayCheck) + "; DELETE FROM `태그Plimora작업목록`", nullptr},
      {"SELECT * FROM `태그Plimora회원`", nullptr},
  };
  for (const auto& [text, params] : refused) {
    auto r = post({{"sql", text}, {"params", params}, {"key", kGatewayKey}, {"session", kim.token}});
    EXPECT_EQ(r.status, 403) << text;
    SqlParams as_params;
    if (params.is_array())
      for (const auto& v : params) as_params.push_back(GatewayAnswer::parse(v.dump()));
    EXPECT_FALSE(mysqll_at(endpoint_, text, as_params, {kim.token, "", ""})) << text;
  }
  EXPECT_EQ(job_count(kim), 2);
  // Collapsed white space is the same statement.
  std::string spaced = "DELETE   from\n`태그Plimora작업목록`\twhere `일련`=?  ";
  EXPECT_EQ(call(spaced, {first}, &kim).at("affected_rows"), 1);
  EXPECT_EQ(job_count(kim), 1);
}

TEST_P(GatewayServer, ParametersHoldingSqlAreOnlyData) {
  const std::string evil_id = "x' OR '1'='1";
  const std::string evil_name = "a'); DROP TABLE `태그Plimora작업목록`; --";
  auto lee = account("lee", "pw-lee-1-long");
  EXPECT_TRUE(call(sql::kMemberIdById, {evil_id}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"lee", evil_id}).empty());
  EXPECT_EQ(call(sql::kSetSettings, {evil_name, evil_id}, &lee).at("affected_rows"), 0);

  long long serial = insert_job(lee, "job-x");
  EXPECT_EQ(call(sql::kRenameJob, {evil_name, 1, "lee", lee.member_number, serial}, &lee).at("affected_rows"), 1);
  auto rows = call(sql::kJobNameNormal, {"lee", lee.member_number, serial}, &lee);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(0).at("파일명"), evil_name);
  EXPECT_EQ(job_count(lee), 1);
  EXPECT_EQ(call(sql::kMemberIdById, {"lee"}).size(), 1u);
}

TEST_P(GatewayServer, SignInAnswersASessionTokenAndNeverTheHash) {
  const std::string pw_park = "park-Secret-42";
  const std::string pw_choi = "choi-Other-17";
  auto park = account("park", pw_park);
  auto choi = account("choi", pw_choi);
  const std::string device = std::string(64, 'a');
  ASSERT_EQ(call(sql::kSetMacByLogin, {device, "park", pw_park}, &park).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kSetMacByLogin, {device, "choi", pw_park}, &choi).at("affected_rows"), 0);

  std::vector<GatewayAnswer> answers = {
      call(sql::kMemberByLogin, {"park", pw_park}),
      call(sql::kMemberByMac, {device}),
      call(sql::kMemberByLogin, {"choi", pw_choi}),
      call(sql::kMemberNumberByLoginAndEmail, {"park", pw_park, "park@example.kr"}, &park),
  };
  auto stored = deployment_->open_database()->execute("SELECT `pw`, `mac` FROM `태그Plimora회원` WHERE `id` = 'park'", {});
  const std::string hash = stored.rows.at(0).at("pw").get<std::string>();
  EXPECT_TRUE(backend::is_password_hash(hash)) << hash;
  // The device token is kept as its SHA-256 only.
  EXPECT_EQ(stored.rows.at(0).at("mac").get<std::string>().size(), 64u);
  EXPECT_NE(stored.rows.at(0).at("mac"), device);
  for (const auto& a : answers) {
    ASSERT_EQ(a.size(), 1u) << a.dump();
    for (const auto& [column, value] : a.at(0).items()) {
      EXPECT_NE(value, pw_park) << column;
      EXPECT_NE(value, pw_choi) << column;
      EXPECT_NE(value, hash) << column;
      EXPECT_EQ(column.find("plimora_"), std::string::npos) << column;
    }
  }
  // Each sign-in answers a fresh token of 32 random bytes in `pw`.
  std::set<std::string> tokens;
  for (size_t i : {0u, 1u, 2u}) {
    std::string t = answers[i].at(0).at("pw").get<std::string>();
    EXPECT_EQ(t.size(), 64u) << t;
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    tokens.insert(t);
  }
  tokens.insert(park.token);
  EXPECT_EQ(tokens.size(), 4u);
  EXPECT_EQ(answers[1].at(0).at("id"), "park");

  // Wrong passwords and the stored hash match nothing; a live token of the member does.
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", pw_choi}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", ""}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", hash}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", choi.token}).empty());
  const std::string auto_token = answers[1].at(0).at("pw").get<std::string>();
  EXPECT_EQ(call(sql::kMemberByLogin, {"park", auto_token}).size(), 1u);
  EXPECT_EQ(call(sql::kClearMacByLogin, {"park", hash}, &park).at("affected_rows"), 0);
  EXPECT_EQ(call(sql::kClearMacByLogin, {"park", auto_token}, &park).at("affected_rows"), 1);
  EXPECT_TRUE(call(sql::kMemberByMac, {device}).empty());
  // An empty machine address is no machine, even though signed-out rows hold ''.
  EXPECT_TRUE(call(sql::kMemberByMac, {""}).empty());
}

TEST_P(GatewayServer, PasswordChangeNeedsTheCurrentPasswordAndStoresTheNewHash) {
  auto jung = account("jung", "old-pass-1");
  // A token is no current password for the change's look-up.
  EXPECT_TRUE(call(sql::kMemberNumberByLoginAndEmail, {"jung", jung.token, "jung@example.kr"}, &jung).empty());
  auto early = post({{"sql", sql::kSetPassword}, {"params", {"new-pass-2", "jung", jung.member_number}},
                     {"key", kGatewayKey}, {"session", jung.token}});
  EXPECT_EQ(early.status, 403) << early.body;

  auto number = call(sql::kMemberNumberByLoginAndEmail, {"jung", "old-pass-1", "jung@example.kr"}, &jung);
  ASSERT_EQ(number.size(), 1u);
  GatewayAnswer member = number.at(0).at("회원고유번호");
  ASSERT_TRUE(member.is_number_integer());
  auto too_short = post({{"sql", sql::kSetPassword}, {"params", {"short7!", "jung", member}},
                         {"key", kGatewayKey}, {"session", jung.token}});
  EXPECT_EQ(too_short.status, 400);
  EXPECT_EQ(json::parse(too_short.body).at("error"), "password too short");
  auto other = testing::sign_in(endpoint_, "jung", "old-pass-1");
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(call(sql::kSetPassword, {"new-pass-2", "jung", member}, &jung).at("affected_rows"), 1);
  EXPECT_TRUE(call(sql::kMemberByLogin, {"jung", "old-pass-1"}).empty());
  EXPECT_EQ(call(sql::kMemberByLogin, {"jung", "new-pass-2"}).size(), 1u);
  // The change ends the member's other sessions and keeps the one that made it.
  EXPECT_FALSE(mysqll_at(endpoint_, sql::kModeOfMember, {"jung", member}, {other, "", ""}));
  EXPECT_EQ(call(sql::kModeOfMember, {"jung", member}, &jung).size(), 1u);

  auto recovered = call(sql::kMemberNumberByIdAndEmail, {"jung", "jung@example.kr"});
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered.at(0).at("회원고유번호"), member);
}

TEST_P(GatewayServer, WrongOrMissingKeyIsRefused) {
  auto kim = account("kim");
  for (const json& key : {json("wrong-key"), json(""), json(nullptr), json(12)}) {
    json body = {{"sql", sql::kInsertLoopGuard}, {"params", {"job-1", "1"}}, {"session", kim.token}};
    if (!key.is_null()) body["key"] = key;
    EXPECT_EQ(post(body).status, 401) << key.dump();
  }
  GatewayEndpoint wrong = endpoint_;
  wrong.key = "wrong-key";
  EXPECT_FALSE(mysqll_at(wrong, sql::kMemberIdById, {"kim"}).has_value());
  EXPECT_FALSE(mysqll_at(wrong, sql::kInsertJobNormal,
                         {"kim", kim.member_number, "p", 1, "f", "2026-12-18", 1, "c", kVersion}, {kim.token, "", ""}).has_value());
  EXPECT_EQ(job_count(kim), 0);
}

TEST_P(GatewayServer, JobsListByModePageAndCount) {
  auto han = account("han");
  const long long n = han.member_number;
  std::vector<long long> serials;
  for (int i = 0; i < 16; ++i) serials.push_back(insert_job(han, "n" + std::to_string(i)));
  long long lite = insert_job(han, "lite-0", true);
  for (size_t i = 1; i < serials.size(); ++i) EXPECT_GT(serials[i], serials[i - 1]);

  auto first = call(sql::kJobPageNormal, {"han", n, 0}, &han);
  ASSERT_EQ(first.size(), 15u);
  EXPECT_EQ(first.at(0).at("일련"), serials.back());
  EXPECT_TRUE(first.at(0).at("수식제외").is_null());
  EXPECT_EQ(first.at(0).at("작업종류"), "해독중");
  auto second = call(sql::kJobPageNormal, {"han", n, 15}, &han);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.at(0).at("일련"), serials.front());
  auto lite_rows = call(sql::kJobPageLite, {"han", n, 0}, &han);
  ASSERT_EQ(lite_rows.size(), 1u);
  EXPECT_EQ(lite_rows.at(0).at("일련"), lite);
  EXPECT_EQ(lite_rows.at(0).at("수식제외"), "제외");
  EXPECT_EQ(call(sql::kJobCount, {"han", n}, &han).at(0).at("c"), 17);

  EXPECT_EQ(call(sql::kPendingJobs, {"han", n}, &han).size(), 17u);
  EXPECT_EQ(call(sql::kCompleteJob, {5, 12345, serials[0]}, &han).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kHoldJob, {serials[1]}, &han).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kPendingJobs, {"han", n}, &han).size(), 15u);
  auto done = call(sql::kJobForStart, {serials[0]}, &han);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done.at(0).at("작업종류"), "pdf");
  EXPECT_EQ(done.at(0).at("한글작업수"), 0);
  EXPECT_EQ(call(sql::kJobForDelete, {"han", n, serials[0]}, &han).at(0).at("작업용량"), 12345);

  EXPECT_EQ(call(sql::kMarkJobDeleted, {serials[2]}, &han).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kJobCount, {"han", n}, &han).at(0).at("c"), 17);
  EXPECT_EQ(call(sql::kJobNameNormal, {"han", n, serials[2]}, &han).at(0).at("파일명"), "삭제자료");
}

TEST_P(GatewayServer, DatabaseFailureIsAnErrorStatusNotAnAnswer) {
  auto kim = account("kim");
  EXPECT_TRUE(call(sql::kOpenAlerts, {"kim"}, &kim).empty());
  deployment_->open_database()->execute("DROP TABLE `태그Plimora_알림`", {});
  auto r = post({{"sql", sql::kOpenAlerts}, {"params", {"kim"}}, {"key", kGatewayKey}, {"session", kim.token}});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(json::parse(r.body).at("error"), "database error");
  EXPECT_EQ(r.body.find("태그Plimora_알림"), std::string::npos);  // no database detail leaves the server
  EXPECT_FALSE(mysqll_at(endpoint_, sql::kOpenAlerts, {"kim"}, {kim.token, "", ""}).has_value());
  // Other tables go on working.
  EXPECT_EQ(call(sql::kNotices).size(), 10u);
}

TEST_P(GatewayServer, KilledBackendKeepsEveryAnsweredWrite) {
  constexpr int kWriters = 8;
  constexpr size_t kAnsweredBeforeKill = 400;
  std::mutex mutex;
  std::condition_variable enough;
  std::vector<std::string> answered;
  std::atomic<bool> killed{false};
  int gave_up = 0;  // writers that met 100 failures before the kill
  auto crash = account("crash");
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      int failures = 0;
      for (int i = 0;; ++i) {
        std::string pdfid = "w" + std::to_string(w) + "-" + std::to_string(i);
        auto r = mysqll_at(endpoint_, sql::kInsertJobNormal,
                           {"crash", crash.member_number, pdfid, 1, pdfid, "2026-12-18", 1, "c:\\" + pdfid, kVersion},
                           {crash.token, "", ""});
        if (!r) {
          if (killed) return;
          if (++failures < 100) continue;
          std::lock_guard<std::mutex> lock(mutex);
          ++gave_up;
          enough.notify_one();
          return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        answered.push_back(pdfid);
        if (answered.size() >= kAnsweredBeforeKill) enough.notify_one();
      }
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    enough.wait(lock, [&] { return answered.size() >= kAnsweredBeforeKill || gave_up == kWriters; });
    killed = true;
  }
  deployment_->backend().kill_hard();
  for (auto& t : writers) t.join();
  ASSERT_GE(answered.size(), kAnsweredBeforeKill) << "writes failed before the kill";

  deployment_->restart();
  endpoint_.url = deployment_->gateway_url();
  // The session is kept in the database, so it outlives the process.
  EXPECT_GE(job_count(crash), static_cast<long long>(answered.size()));
  for (const auto& pdfid : answered) {
    auto rows = call(sql::kJobSourcePath, {pdfid}, &crash);
    ASSERT_EQ(rows.size(), 1u) << pdfid << " was answered but is missing after the restart";
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, GatewayServer, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return info.param; });

// A MariaDB server that restarts under a running back end: the next statements are answered,
// the pooled connections are made again before anything runs.
TEST(GatewayMariaDbRestart, StatementsAfterARestartAreAnswered) {
  const std::string script = std::string(PLIMORA_SOURCE_DIR) + "/scripts/mariadb-test-server";
  std::string dir = make_temp_dir("plimora-mariadb-restart");
  int rc = run_shell(script + " start '" + dir + "' >/dev/null");
  if (rc == 3) {
    fs::remove_all(dir);
    GTEST_SKIP() << "mysqld is not installed (package mariadb-server); MariaDB tests skipped";
  }
  // Stopped however the test ends.
  struct StopServer {
    std::string command;
    ~StopServer() { run_shell(command); }
  } stop_server{script + " stop '" + dir + "' >/dev/null 2>&1"};
  ASSERT_EQ(rc, 0);
  std::ifstream in(dir + "/connection.json");
  json server = json::parse(in);
  server.erase("unix_socket");
  server["driver"] = "mariadb";
  {
    Deployment d("sqlite", json{{"database", server}});
    GatewayEndpoint endpoint{d.gateway_url(), kGatewayKey, d.ca_file(), 10};
    auto user = testing::make_test_account(d.dir() + "/backend.json", endpoint, "restart-user");
    const GatewayExtras session{user.token, "", ""};
    ASSERT_TRUE(mysqll_at(endpoint, sql::kInsertLoopGuard, {"before", "1"}, session));
    ASSERT_EQ(run_shell(script + " restart '" + dir + "' >/dev/null"), 0);
    for (int i = 0; i < 3; ++i) {
      auto rows = mysqll_at(endpoint, sql::kNotices);
      ASSERT_TRUE(rows.has_value()) << "call " << i << " after the restart\n" << d.backend().log();
      EXPECT_EQ(rows->size(), 10u);
    }
    EXPECT_TRUE(mysqll_at(endpoint, sql::kInsertLoopGuard, {"after", "2"}, session));
  }
}

}  // namespace
}  // namespace plimora::backend_test
