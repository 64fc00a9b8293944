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

  // One statement through the client; the test fails when no answer came.
  GatewayAnswer call(const std::string& statement, const SqlParams& params = {}) {
    auto answer = mysqll_at(endpoint_, statement, params);
    EXPECT_TRUE(answer.has_value()) << "no answer for " << statement << "\n" << deployment_->backend().log();
    return answer.value_or(GatewayAnswer());
  }

  // The raw HTTP status and body for a hand-made request body.
  http::Response post(const json& body) {
    http::HttpClient client(deployment_->ca_file());
    return client.post_json(deployment_->gateway_url(), body.dump(), {10, {}, false});
  }

  long long job_count(const std::string& user) {
    return call(sql::kJobCountOfUser, {user}).at(0).at("count").get<long long>();
  }

  void sign_up(const std::string& id, const std::string& pw, const std::string& email) {
    auto r = call(sql::kInsertMember, {id, pw, email, "2026-12-18"});
    ASSERT_EQ(r.at("affected_rows"), 1);
  }

  long long insert_job(const std::string& user, long long member, const std::string& pdfid, bool lite = false) {
    auto r = call(lite ? sql::kInsertJobLite : sql::kInsertJobNormal,
                  {user, member, pdfid, 2, pdfid + ".pdf", "2026-12-18", 3, "C:\\pdf\\" + pdfid + ".pdf", kVersion});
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
  EXPECT_TRUE(call(sql::kOpenAlerts, {"nobody"}).empty());
}

TEST_P(GatewayServer, StatementsOffTheListAreRefusedAndNotRun) {
  insert_job("kim", 1, "job-a");
  insert_job("kim", 1, "job-b");
  const std::string delete_job = sql::kDeleteJob;
  const std::vector<std::pair<std::string, json>> refused = {
      {"DELETE FROM `태그Plimora작업목록`", nullptr},
      {"DROP TABLE `태그Plimora작업목록`", nullptr},
      {delete_job + " or 1=1", json::array({1})},
      {"DELETE from `태그Plimora작업목록` where `일련`>?", json::array({0})},
      {"delete from `태그Plimora작업목록` where `일련`=?", json::array({1})},
      {std::string(sql::kGatewayCheck) + "; DELETE FROM `태그Plimora작업목록`", nullptr},
      {"SELECT * FROM `태그Plimora회원`", nullptr},
  };
  for (const auto& [text, params] : refused) {
    auto r = post({{"sql", text}, {"params", params}, {"key", kGatewayKey}});
    EXPECT_EQ(r.status, 403) << text;
    SqlParams as_params;
    if (params.is_array())
      for (const auto& v : params) as_params.push_back(GatewayAnswer::parse(v.dump()));
    EXPECT_FALSE(mysqll_at(endpoint_, text, as_params)) << text;
  }
  EXPECT_EQ(job_count("kim"), 2);
  // Collapsed white space is the same statement.
  std::string spaced = "DELETE   from\n`태그Plimora작업목록`\twhere `일련`=?  ";
  EXPECT_EQ(call(spaced, {1}).at("affected_rows"), 1);
  EXPECT_EQ(job_count("kim"), 1);
}

TEST_P(GatewayServer, ParametersHoldingSqlAreOnlyData) {
  const std::string evil_id = "x' OR '1'='1";
  const std::string evil_name = "a'); DROP TABLE `태그Plimora작업목록`; --";
  sign_up("lee", "pw-lee-1", "lee@example.kr");
  EXPECT_TRUE(call(sql::kMemberIdById, {evil_id}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"lee", evil_id}).empty());
  EXPECT_EQ(call(sql::kSetSettings, {evil_name, evil_id}).at("affected_rows"), 0);

  long long serial = insert_job("lee", 1, "job-x");
  EXPECT_EQ(call(sql::kRenameJob, {evil_name, 1, "lee", 1, serial}).at("affected_rows"), 1);
  auto rows = call(sql::kJobNameNormal, {"lee", 1, serial});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(0).at("파일명"), evil_name);
  EXPECT_EQ(job_count("lee"), 1);
  EXPECT_EQ(call(sql::kMemberIdById, {"lee"}).size(), 1u);
}

TEST_P(GatewayServer, PasswordsAreStoredAsHashesAndNeverAnswered) {
  const std::string pw_park = "park-Secret-42";
  const std::string pw_choi = "choi-Other-17";
  sign_up("park", pw_park, "park@example.kr");
  sign_up("choi", pw_choi, "choi@example.kr");
  ASSERT_EQ(call(sql::kSetMacByLogin, {"0a:1b:2c:3d:4e:5f", "park", pw_park}).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kSetMacByLogin, {"0a:1b:2c:3d:4e:5f", "choi", pw_park}).at("affected_rows"), 0);

  std::vector<GatewayAnswer> answers = {
      call(sql::kMemberByLogin, {"park", pw_park}),
      call(sql::kMemberByMac, {"0a:1b:2c:3d:4e:5f"}),
      call(sql::kMemberByLogin, {"choi", pw_choi}),
      call(sql::kMemberNumberByLoginAndEmail, {"park", pw_park, "park@example.kr"}),
  };
  for (const auto& a : answers) {
    ASSERT_EQ(a.size(), 1u) << a.dump();
    for (const auto& [column, value] : a.at(0).items()) {
      EXPECT_NE(value, pw_park) << column;
      EXPECT_NE(value, pw_choi) << column;
      EXPECT_NE(column, "plimora_pw_check");
    }
  }
  const std::string hash = answers[0].at(0).at("pw").get<std::string>();
  EXPECT_TRUE(backend::is_password_hash(hash)) << hash;
  EXPECT_EQ(answers[1].at(0).at("id"), "park");

  // Wrong passwords match nothing; the stored hash, as an automatic sign-in sends it, matches.
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", pw_choi}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", ""}).empty());
  EXPECT_TRUE(call(sql::kMemberByLogin, {"park", hash.substr(0, hash.size() - 1)}).empty());
  EXPECT_EQ(call(sql::kMemberByLogin, {"park", hash}).size(), 1u);
  EXPECT_EQ(call(sql::kClearMacByLogin, {"park", hash}).at("affected_rows"), 1);
  EXPECT_TRUE(call(sql::kMemberByMac, {"0a:1b:2c:3d:4e:5f"}).empty());
  // An empty machine address is no machine, even though signed-out rows hold ''.
  EXPECT_TRUE(call(sql::kMemberByMac, {""}).empty());
}

TEST_P(GatewayServer, PasswordChangeAndRecoveryStoreTheNewHash) {
  sign_up("jung", "old-pass-1", "jung@example.kr");
  auto number = call(sql::kMemberNumberByLoginAndEmail, {"jung", "old-pass-1", "jung@example.kr"});
  ASSERT_EQ(number.size(), 1u);
  GatewayAnswer member = number.at(0).at("회원고유번호");
  ASSERT_TRUE(member.is_number_integer());
  EXPECT_EQ(call(sql::kSetPassword, {"new-pass-2", "jung", member}).at("affected_rows"), 1);
  EXPECT_TRUE(call(sql::kMemberByLogin, {"jung", "old-pass-1"}).empty());
  EXPECT_EQ(call(sql::kMemberByLogin, {"jung", "new-pass-2"}).size(), 1u);

  auto recovered = call(sql::kMemberNumberByIdAndEmail, {"jung", "jung@example.kr"});
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered.at(0).at("회원고유번호"), member);
}

TEST_P(GatewayServer, WrongOrMissingKeyIsRefused) {
  for (const json& key : {json("wrong-key"), json(""), json(nullptr), json(12)}) {
    json body = {{"sql", sql::kInsertLoopGuard}, {"params", {"job-1", "1"}}};
    if (!key.is_null()) body["key"] = key;
    EXPECT_EQ(post(body).status, 401) << key.dump();
  }
  GatewayEndpoint wrong = endpoint_;
  wrong.key = "wrong-key";
  EXPECT_FALSE(mysqll_at(wrong, sql::kMemberIdById, {"kim"}).has_value());
  EXPECT_FALSE(mysqll_at(wrong, sql::kInsertJobNormal,
                         {"kim", 1, "p", 1, "f", "2026-12-18", 1, "c", kVersion}).has_value());
  EXPECT_EQ(job_count("kim"), 0);
}

TEST_P(GatewayServer, JobsListByModePageAndCount) {
  std::vector<long long> serials;
  for (int i = 0; i < 16; ++i) serials.push_back(insert_job("han", 7, "n" + std::to_string(i)));
  long long lite = insert_job("han", 7, "lite-0", true);
  for (size_t i = 1; i < serials.size(); ++i) EXPECT_GT(serials[i], serials[i - 1]);

  auto first = call(sql::kJobPageNormal, {"han", 7, 0});
  ASSERT_EQ(first.size(), 15u);
  EXPECT_EQ(first.at(0).at("일련"), serials.back());
  EXPECT_TRUE(first.at(0).at("수식제외").is_null());
  EXPECT_EQ(first.at(0).at("작업종류"), "해독중");
  auto second = call(sql::kJobPageNormal, {"han", 7, 15});
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.at(0).at("일련"), serials.front());
  auto lite_rows = call(sql::kJobPageLite, {"han", 7, 0});
  ASSERT_EQ(lite_rows.size(), 1u);
  EXPECT_EQ(lite_rows.at(0).at("일련"), lite);
  EXPECT_EQ(lite_rows.at(0).at("수식제외"), "제외");
  EXPECT_EQ(call(sql::kJobCount, {"han", 7}).at(0).at("c"), 17);

  EXPECT_EQ(call(sql::kPendingJobs, {"han", 7}).size(), 17u);
  EXPECT_EQ(call(sql::kCompleteJob, {5, 12345, serials[0]}).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kHoldJob, {serials[1]}).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kPendingJobs, {"han", 7}).size(), 15u);
  auto done = call(sql::kJobForStart, {serials[0]});
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done.at(0).at("작업종류"), "pdf");
  EXPECT_EQ(done.at(0).at("한글작업수"), 0);
  EXPECT_EQ(call(sql::kJobForDelete, {"han", 7, serials[0]}).at(0).at("작업용량"), 12345);

  EXPECT_EQ(call(sql::kMarkJobDeleted, {serials[2]}).at("affected_rows"), 1);
  EXPECT_EQ(call(sql::kJobCount, {"han", 7}).at(0).at("c"), 17);
  EXPECT_EQ(call(sql::kJobNameNormal, {"han", 7, serials[2]}).at(0).at("파일명"), "삭제자료");
}

TEST_P(GatewayServer, DatabaseFailureIsAnErrorStatusNotAnAnswer) {
  EXPECT_TRUE(call(sql::kOpenAlerts, {"kim"}).empty());
  deployment_->open_database()->execute("DROP TABLE `태그Plimora_알림`", {});
  auto r = post({{"sql", sql::kOpenAlerts}, {"params", {"kim"}}, {"key", kGatewayKey}});
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(json::parse(r.body).at("error"), "database error");
  EXPECT_EQ(r.body.find("태그Plimora_알림"), std::string::npos);  // no database detail leaves the server
  EXPECT_FALSE(mysqll_at(endpoint_, sql::kOpenAlerts, {"kim"}).has_value());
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
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      int failures = 0;
      for (int i = 0;; ++i) {
        std::string pdfid = "w" + std::to_string(w) + "-" + std::to_string(i);
        auto r = mysqll_at(endpoint_, sql::kInsertJobNormal,
                           {"crash", 1, pdfid, 1, pdfid, "2026-12-18", 1, "c:\\" + pdfid, kVersion});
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
  EXPECT_GE(job_count("crash"), static_cast<long long>(answered.size()));
  for (const auto& pdfid : answered) {
    auto rows = call(sql::kJobSourcePath, {pdfid});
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
    ASSERT_TRUE(mysqll_at(endpoint, sql::kInsertLoopGuard, {"before", "1"}));
    ASSERT_EQ(run_shell(script + " restart '" + dir + "' >/dev/null"), 0);
    for (int i = 0; i < 3; ++i) {
      auto rows = mysqll_at(endpoint, sql::kNotices);
      ASSERT_TRUE(rows.has_value()) << "call " << i << " after the restart\n" << d.backend().log();
      EXPECT_EQ(rows->size(), 10u);
    }
    EXPECT_TRUE(mysqll_at(endpoint, sql::kInsertLoopGuard, {"after", "2"}));
  }
}

}  // namespace
}  // namespace plimora::backend_test
