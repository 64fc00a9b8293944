// The gateway's policy as plain functions, without a socket: allow-list, statement plans,
// stored passwords, result names, configuration and the first-start schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "backend/server/allow_list.h"
#include "backend/server/config.h"
#include "backend/server/password_hash.h"
#include "backend/server/result_files.h"
#include "backend/server/schema.h"
#include "backend/server/sql_gateway.h"
#include "backend/server/sqlite_database.h"
#include "backend/server/statement_text.h"
#include "core/version.h"
#include "service/statements.h"
#include "tests/backend/backend_process.h"

namespace plimora::backend {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(StatementText, CollapsesWhiteSpaceOutsideQuotesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT  *\tFROM\n`t`  ", "SELECT * FROM `t`"},
      {"  \r\n SELECT 1 as test_result", "SELECT 1 as test_result"},
      {"where `id`=?  and `x`='a  b'", "where `id`=? and `x`='a  b'"},
      {"`two  words`  =  ?", "`two  words` = ?"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(collapse_whitespace(in), out) << in;
}

TEST(StatementText, TokenizerRejectsCommentsAndSeparators) {
  for (const char* bad : {"SELECT 1; DROP TABLE t", "SELECT 1 -- x", "SELECT 1 /* x */", "SELECT 1 # x", "SELECT 'open"})
    EXPECT_THROW(tokenize(bad), StatementSyntaxError) << bad;
  EXPECT_EQ(count_placeholders(tokenize("SELECT '?' FROM `t` WHERE `a`=? AND `b`=?")), 2u);
}

TEST(AllowList, HoldsEveryClientStatementAndNothingElse) {
  AllowList list(client_statements(), key_column_of);
  EXPECT_EQ(list.size(), sql::all_statements().size());
  for (const auto& s : sql::all_statements()) EXPECT_NE(list.find(s), nullptr) << s;
  EXPECT_NE(list.find("  SELECT   1 as\ntest_result "), nullptr);

  const std::string select_login = sql::kMemberByLogin;
  const std::string refused[] = {
      select_login + " or 1=1",
      "select * from `태그Plimora회원` where `id`=? and `pw`=?",
      "SELECT * FROM `태그Plimora회원` where `id`=? and `pw`=?;",
      "SELECT * FROM `태그Plimora회원`",
      "DELETE from `태그Plimora작업목록`",
      "SELECT 1 as `test_result`",
  };
  for (const auto& s : refused) EXPECT_EQ(list.find(s), nullptr) << s;
}

TEST(StatementPlan, FindsStoredPasswordsAndPasswordConditions) {
  AllowList list(client_statements(), key_column_of);
  struct Case {
    const char* statement;
    std::vector<size_t> hashed;
    std::optional<size_t> condition;
    std::vector<size_t> machine;
  };
  const Case cases[] = {
      {sql::kInsertMember, {1}, std::nullopt, {}},
      {sql::kSetPassword, {0}, std::nullopt, {}},
      {sql::kMemberByLogin, {}, 1, {}},
      {sql::kSetMacByLogin, {}, 2, {}},
      {sql::kClearMacByLogin, {}, 1, {}},
      {sql::kMemberNumberByLoginAndEmail, {}, 1, {}},
      {sql::kMemberByMac, {}, std::nullopt, {0}},
      {sql::kMemberIdById, {}, std::nullopt, {}},
      {sql::kInsertJobNormal, {}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const StatementPlan* plan = list.find(c.statement);
    ASSERT_NE(plan, nullptr) << c.statement;
    EXPECT_EQ(plan->hashed_params, c.hashed) << c.statement;
    EXPECT_EQ(plan->password_param, c.condition) << c.statement;
    EXPECT_EQ(plan->machine_params, c.machine) << c.statement;
  }
  // With the owner condition the gateway adds: mac, id, pw, then the session's member number.
  const StatementPlan* update = list.find(sql::kSetMacByLogin);
  EXPECT_EQ(update->key_column, "회원고유번호");
  EXPECT_EQ(update->candidate_params, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(update->keyed_text,
            "UPDATE `태그Plimora회원` set `mac` = ? where `id` = ? and `회원고유번호` = ? AND `pw` = ? AND `회원고유번호` = ?");
  EXPECT_EQ(update->device_params, (std::vector<size_t>{0}));
}

TEST(AccessRules, OnlyTheSignedOutStatementsRunWithoutASessionAndOwnedRowsGetTheOwnerCondition) {
  AllowList list(client_statements(), key_column_of);
  const std::set<std::string> open = {
      sql::kNoticesAtStart, sql::kNotices, sql::kLatestVersion, sql::kMemberIdById, sql::kMemberEmailByEmail,
      sql::kMemberByLogin, sql::kMemberByMac, sql::kInsertMember, sql::kMemberEmailByIdAndEmail,
      sql::kMemberNumberByIdAndEmail, sql::kGatewayCheck};
  for (const auto& statement : sql::all_statements()) {
    const StatementPlan* plan = list.find(statement);
    ASSERT_NE(plan, nullptr) << statement;
    EXPECT_EQ(plan->needs_session, open.count(statement) == 0) << statement;
    EXPECT_EQ(plan->client_placeholders, static_cast<size_t>(std::count(statement.begin(), statement.end(), '?'))) << statement;
    if (!plan->needs_session) continue;
    bool owned = plan->table == "태그Plimora회원" || plan->table == "태그Plimora작업목록" || plan->table == "태그Plimora_알림";
    if (!owned) continue;
    if (plan->kind == StatementKind::Insert) {
      EXPECT_FALSE(plan->owner_checks.empty()) << statement;
    } else {
      EXPECT_FALSE(plan->owner_values.empty()) << statement;
      EXPECT_EQ(plan->placeholder_count, plan->client_placeholders + plan->owner_values.size()) << statement;
    }
  }
  // Conditions go before ORDER BY and LIMIT, bracketing a top-level OR.
  size_t at = 0;
  EXPECT_EQ(add_owner_conditions(sql::kJobPageNormal, {"id", "회원고유번호"}, at),
            "SELECT * FROM `태그Plimora작업목록` where `id` = ? and `회원고유번호` = ? and `수식제외` is NULL AND `id` = ? AND "
            "`회원고유번호` = ? ORDER BY `일련` DESC LIMIT ? , 15");
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(add_owner_conditions("SELECT `a` FROM `t` WHERE `x`=? OR `y`=?", {"id"}, at),
            "SELECT `a` FROM `t` WHERE( `x` = ? OR `y` = ? ) AND `id` = ?");
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(add_owner_conditions("SELECT `a` FROM `t` ORDER BY `a`", {"id"}, at), "SELECT `a` FROM `t` WHERE `id` = ? ORDER BY `a`");
  EXPECT_EQ(at, 0u);
  EXPECT_TRUE(list.find(sql::kMemberNumberByLoginAndEmail)->real_password_only);
  EXPECT_TRUE(list.find(sql::kMemberByLogin)->issues_sessions);
  EXPECT_TRUE(list.find(sql::kMemberByMac)->issues_sessions);
}

TEST(StatementPlan, RefusesPasswordUsesThatCannotBeCheckedAgainstHashes) {
  const char* const bad[] = {
      "UPDATE `m` set `pw`='plain' where `id`=?",
      "INSERT INTO `m` (`id`,`pw`) values (?,'plain')",
      "SELECT * FROM `m` where `id`=? or `pw`=?",
      "SELECT * FROM `m` where `pw` like ?",
      "SELECT * FROM `m` where `pw`=? and `pw`=?",
      "SELECT * FROM `m` where `id`=? and `pw`=? LIMIT 1",
      "UPDATE `m` set `pw`=concat(?, 'x') where `id`=?",
      "DROP TABLE `m`",
  };
  for (const char* s : bad) EXPECT_THROW(plan_statement(s, key_column_of), UnsupportedStatement) << s;
}

TEST(Passwords, HashesVerifyAndTheHashStandsForItself) {
  const std::string h1 = hash_password("비밀번호-1");
  const std::string h2 = hash_password("비밀번호-1");
  EXPECT_TRUE(is_password_hash(h1));
  EXPECT_NE(h1, h2);  // salted
  EXPECT_EQ(h1.find("비밀번호"), std::string::npos);
  EXPECT_TRUE(password_matches("비밀번호-1", h1));
  EXPECT_TRUE(password_matches("비밀번호-1", h2));
  EXPECT_FALSE(password_matches(h1, h1));  // the stored hash is no password
  EXPECT_FALSE(password_matches(h2, h1));
  EXPECT_FALSE(password_matches("비밀번호-2", h1));
  EXPECT_FALSE(password_matches("", h1));
  // A value that is not a hash never matches, not even itself.
  EXPECT_FALSE(password_matches("plain", "plain"));
  EXPECT_FALSE(password_matches("", ""));
}

class SqliteGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = backend_test::make_temp_dir("plimora-policy");
    conn_ = open_sqlite(dir_ + "/p.db");
    create_schema(*conn_, kVersion);
  }
  void TearDown() override {
    conn_.reset();
    fs::remove_all(dir_);
  }
  // The statement as written, without the session's owner conditions.
  StatementResult run(const char* statement, std::vector<json> params) {
    return run_statement(*conn_, plan_statement(collapse_whitespace(statement), key_column_of), std::move(params));
  }
  std::string dir_;
  std::unique_ptr<Connection> conn_;
  AllowList list_{client_statements(), key_column_of};
};

TEST_F(SqliteGateway, PasswordConditionPicksOnlyTheRowWhoseHashVerifies) {
  run(sql::kInsertMember, {"a", "pw-a", "a@x.kr", "2026-12-18"});
  run(sql::kInsertMember, {"b", "pw-b", "b@x.kr", "2026-12-18"});
  auto stored = conn_->execute("SELECT `id`, `pw` FROM `태그Plimora회원` ORDER BY `id`", {});
  ASSERT_EQ(stored.rows.size(), 2u);
  EXPECT_TRUE(password_matches("pw-a", stored.rows[0].at("pw")));
  EXPECT_TRUE(password_matches("pw-b", stored.rows[1].at("pw")));

  EXPECT_EQ(run(sql::kSetMacByLogin, {"m1", "a", "pw-b"}).affected_rows, 0);
  EXPECT_EQ(run(sql::kSetMacByLogin, {"m1", "a", "pw-a"}).affected_rows, 1);
  auto macs = conn_->execute("SELECT `id`, `mac` FROM `태그Plimora회원` ORDER BY `id`", {});
  EXPECT_EQ(macs.rows[0].at("mac"), "m1");
  EXPECT_EQ(macs.rows[1].at("mac"), "");

  auto login = run(sql::kMemberByLogin, {"a", "pw-a"});
  ASSERT_EQ(login.rows.size(), 1u);
  EXPECT_FALSE(login.rows[0].contains(kPasswordCheckColumn));
  EXPECT_TRUE(run(sql::kMemberByLogin, {"b", "pw-a"}).rows.empty());
  EXPECT_TRUE(run(sql::kMemberByMac, {""}).rows.empty());
  EXPECT_TRUE(run(sql::kMemberByMac, {nullptr}).rows.empty());
}

TEST_F(SqliteGateway, SchemaIsMadeOnceWithIncreasingKeys) {
  create_schema(*conn_, "99-99-99-9");
  EXPECT_EQ(conn_->execute("SELECT COUNT(*) AS n FROM `태그Plimora공지`", {}).rows[0].at("n"), 10);
  auto version = run(sql::kLatestVersion, {"Plimora"});
  ASSERT_EQ(version.rows.size(), 1u);
  EXPECT_EQ(version.rows[0].at("버전"), kVersion);
  auto a = run(sql::kInsertLoopGuard, {"p1", "1"});
  auto b = run(sql::kInsertLoopGuard, {"p1", "2"});
  EXPECT_GT(b.insert_id, a.insert_id);
  // A login name is taken once.
  run(sql::kInsertMember, {"dup", "x", "d1@x.kr", "2026-12-18"});
  EXPECT_THROW(run(sql::kInsertMember, {"dup", "y", "d2@x.kr", "2026-12-18"}), DatabaseError);
}

// A database made by an earlier version gains the columns added since, and keeps its rows.
TEST(SchemaUpgrade, AnEarlierMemberTableGainsTheNewColumnsAndKeepsItsRows) {
  const std::string dir = backend_test::make_temp_dir("plimora-upgrade");
  {
    auto old = open_sqlite(dir + "/old.db");
    old->execute("CREATE TABLE `태그Plimora회원` (`회원고유번호` INTEGER PRIMARY KEY AUTOINCREMENT, `id` TEXT, "
                 "`pw` TEXT, `email` TEXT, `가입일` TEXT, `mac` TEXT DEFAULT '', `설정` TEXT DEFAULT '', "
                 "`모드` TEXT DEFAULT '', `테스트` TEXT)",
                 {});
    old->execute("INSERT INTO `태그Plimora회원` (`id`, `pw`, `email`, `설정`) VALUES ('kim', 'x', 'k@x.kr', '1:2')", {});
  }
  auto conn = open_sqlite(dir + "/old.db");
  create_schema(*conn, kVersion);
  create_schema(*conn, kVersion);  // and again: nothing is added twice
  const auto plan = plan_statement(collapse_whitespace(sql::kSetDocumentForm), key_column_of);
  EXPECT_EQ(run_statement(*conn, plan, {"hwpx", "kim", 1}).affected_rows, 1);
  auto row = conn->execute("SELECT `id`, `설정`, `저장형식` FROM `태그Plimora회원`", {});
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0].at("설정"), "1:2");
  EXPECT_EQ(row.rows[0].at("저장형식"), "hwpx");
  conn.reset();
  fs::remove_all(dir);
}

TEST_F(SqliteGateway, HandlerChecksKeyListAndParameterCount) {
  ConnectionPool pool([this] { return open_sqlite(dir_ + "/p.db"); }, 2);
  SqlGateway gateway("the-key", list_, pool);
  auto body = [](const json& sql, const json& params, const json& key) {
    json b = {{"sql", sql}, {"params", params}};
    if (!key.is_null()) b["key"] = key;
    return b.dump();
  };
  EXPECT_EQ(gateway.handle("not json").status, 400);
  EXPECT_EQ(gateway.handle("[1,2]").status, 400);
  EXPECT_EQ(gateway.handle(body(sql::kGatewayCheck, nullptr, nullptr)).status, 401);
  EXPECT_EQ(gateway.handle(body(sql::kGatewayCheck, nullptr, "the-kez")).status, 401);
  EXPECT_EQ(gateway.handle(body(sql::kGatewayCheck, nullptr, "the-key-")).status, 401);
  EXPECT_EQ(gateway.handle(body("DELETE FROM `태그Plimora공지`", nullptr, "the-key")).status, 403);
  EXPECT_EQ(gateway.handle(body(sql::kMemberIdById, nullptr, "the-key")).status, 400);
  EXPECT_EQ(gateway.handle(body(sql::kMemberIdById, json::array({"a", "b"}), "the-key")).status, 400);
  EXPECT_EQ(gateway.handle(body(sql::kMemberIdById, json::array({json::array({"a"})}), "the-key")).status, 400);
  EXPECT_EQ(gateway.handle(body(sql::kMemberIdById, "a", "the-key")).status, 400);
  auto ok = gateway.handle(body(sql::kGatewayCheck, nullptr, "the-key"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(json::parse(ok.body), json::parse(R"([{"test_result":1}])"));
  EXPECT_EQ(conn_->execute("SELECT COUNT(*) AS n FROM `태그Plimora공지`", {}).rows[0].at("n"), 10);
}

TEST(ResultNames, OnlyPlainIdsNameFiles) {
  const std::pair<const char*, bool> names[] = {
      {"2026_12_18_0a1b2c3d.json", true}, {"abc-DEF_9.json", true}, {"abc.json", true},
      {".json", false},  {"../x.json", false}, {"..\\x.json", false}, {"a/b.json", false},
      {"a.b.json", false}, {"abc", false},     {"abc.json.bak", false}, {"%2e%2e.json", false},
      {"a b.json", false}, {"한글.json", false},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(result_path("/srv/results", name).has_value(), ok) << name;
  EXPECT_EQ(result_path("/srv/results", "abc.json").value(), "/srv/results/abc.json");
  EXPECT_FALSE(valid_result_id(std::string(129, 'a')));
}

TEST(ResultNames, SaveJsonDataFetchesOnlyFromTheConfiguredBase) {
  std::string dir = backend_test::make_temp_dir("plimora-save");
  BackendConfig config = parse_config(R"({"gateway_key": "k", "plain_http": true,
      "recognition": {"base_url": "https://rec.local/v3/pdf/", "app_id": "cfg-id", "app_key": "cfg-key"}})", dir);
  std::vector<std::string> fetched;
  std::vector<std::pair<std::string, std::string>> headers;
  Fetcher fetch = [&](const std::string& url, const std::vector<std::pair<std::string, std::string>>& h) {
    fetched.push_back(url);
    headers = h;
    return FetchResult{true, 200, R"({"pages":[]})", ""};
  };
  auto foreign = save_json_data(config, {{"pdfid", "p1"}, {"mathapi_url", "https://evil.local/v3/pdf/"}}, fetch);
  EXPECT_EQ(foreign.status, 403);
  auto prefix = save_json_data(config, {{"pdfid", "p1"}, {"mathapi_url", "https://rec.local/v3/pdf/../x/"}}, fetch);
  EXPECT_EQ(prefix.status, 403);
  EXPECT_TRUE(fetched.empty());

  auto ok = save_json_data(config, {{"pdfid", "p1"}, {"mathapi_url", "https://rec.local/v3/pdf/"}}, fetch);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(json::parse(ok.body).at("file_size"), std::string(R"({"pages":[]})").size());
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0], "https://rec.local/v3/pdf/p1.lines.mmd.json");
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{{"app_id", "cfg-id"}, {"app_key", "cfg-key"}}));
  EXPECT_TRUE(fs::exists(dir + "/results/p1.json"));

  Fetcher not_json = [](const std::string&, const std::vector<std::pair<std::string, std::string>>&) {
    return FetchResult{true, 200, "<html>", ""};
  };
  auto bad = save_json_data(config, {{"pdfid", "p2"}, {"mathapi_url", "https://rec.local/v3/pdf/"}}, not_json);
  EXPECT_EQ(json::parse(bad.body).at("success"), false);
  EXPECT_FALSE(fs::exists(dir + "/results/p2.json"));
  fs::remove_all(dir);
}

TEST(Config, RequiresKeyAndTlsAndResolvesPathsFromItsFolder) {
  EXPECT_THROW(parse_config("{}", "/etc/plimora"), ConfigError);
  EXPECT_THROW(parse_config(R"({"gateway_key": "k"})", "/etc/plimora"), ConfigError);
  EXPECT_THROW(parse_config(R"({"gateway_key": "k", "plain_http": true, "port": 70000})", "/x"), ConfigError);
  EXPECT_THROW(parse_config(R"({"gateway_key": "k", "plain_http": true, "database": {"driver": "oracle"}})", "/x"), ConfigError);
  EXPECT_THROW(parse_config(R"({"gateway_key": "k", "plain_http": true, "database": {"driver": "mariadb"}})", "/x"), ConfigError);
  EXPECT_THROW(parse_config("not json", "/x"), ConfigError);
  EXPECT_THROW(parse_config(R"({"gateway_key": "k", "plain_http": true, "listen_address": "0.0.0.0"})", "/x"), ConfigError);
  BackendConfig c = parse_config(
      R"({"gateway_key": "k", "tls_certificate": "pki/server.crt", "tls_private_key": "/abs/server.key"})", "/etc/plimora");
  EXPECT_EQ(c.listen_address, "127.0.0.1");
  EXPECT_EQ(c.tls_certificate, "/etc/plimora/pki/server.crt");
  EXPECT_EQ(c.tls_private_key, "/abs/server.key");
  EXPECT_EQ(c.database.driver, "sqlite");
  EXPECT_EQ(c.database.sqlite_path, "/etc/plimora/plimora.db");
  EXPECT_EQ(c.results_dir, "/etc/plimora/results");

  BackendConfig example = load_config(std::string(PLIMORA_SOURCE_DIR) + "/backend/server/plimora-backend.example.json");
  EXPECT_EQ(example.tls_certificate, std::string(PLIMORA_SOURCE_DIR) + "/build/pki/server.crt");
  EXPECT_EQ(example.listen_address, "127.0.0.1");
}

}  // namespace
}  // namespace plimora::backend
