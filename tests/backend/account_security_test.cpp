// Accounts on a running plimora-backend, as a key holder who is not the member would try them,
// and the legitimate flows that must keep working: sign-up with a mailed code, sign-in,
// automatic sign-in by device token, sign-out, password change and recovery. SQLite and MariaDB;
// the last test runs two back ends on one MariaDB database.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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

constexpr const char* kSupport = "help@plimora.test";
const std::string kDeviceA(64, 'a');
const std::string kDeviceB(64, 'b');

// Requests to one back end: the gateway through the client's call, the code endpoints raw.
class Client {
 public:
  Client(std::string base_url, std::string ca_file)
      : base_(std::move(base_url)), ca_(std::move(ca_file)), gateway_{base_ + kGatewayPath, kGatewayKey, ca_, 10} {}

  std::optional<GatewayAnswer> run(const std::string& statement, const SqlParams& params, const GatewayExtras& extras = {}) const {
    return mysqll_at(gateway_, statement, params, extras);
  }
  // The raw status and JSON answer of a gateway request.
  std::pair<long, json> raw(const std::string& statement, const json& params, const json& extras = json::object()) const {
    json body = {{"sql", statement}, {"params", params}, {"key", kGatewayKey}};
    body.update(extras);
    return post(kGatewayPath, body);
  }
  std::pair<long, json> post(const std::string& path, const json& body) const {
    http::HttpClient client(ca_);
    auto r = client.post_json(base_ + path, body.dump(), {30, {}, false});
    return {r.status, json::parse(r.body.empty() ? "null" : r.body, nullptr, false)};
  }
  std::pair<long, json> request_code(const std::string& purpose, const std::string& email, const std::string& id = "") const {
    json body = {{"key", kGatewayKey}, {"purpose", purpose}, {"email", email}};
    if (!id.empty()) body["id"] = id;
    return post("/api/request_code.php", body);
  }
  std::pair<long, json> verify_code(const std::string& purpose, const std::string& email, const std::string& code) const {
    return post("/api/verify_code.php", {{"key", kGatewayKey}, {"purpose", purpose}, {"email", email}, {"code", code}});
  }
  const GatewayEndpoint& gateway() const { return gateway_; }
  std::string url(const std::string& path) const { return base_ + path; }

 private:
  std::string base_, ca_;
  GatewayEndpoint gateway_;
};

json deployment_settings(const json& limits = json::object()) {
  return {{"links", {{"home", "https://plimora.test/"}, {"blog", "https://blog.plimora.test/"},
                     {"community", "https://cafe.plimora.test/"}, {"support_email", kSupport}}},
          {"limits", limits}};
}

class AccountSecurity : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "mariadb") {
      std::string why;
      if (!mariadb_server(why)) GTEST_SKIP() << why;
    }
    deployment_ = std::make_unique<Deployment>(GetParam(), deployment_settings());
    client_ = std::make_unique<Client>(deployment_->backend().base_url(), deployment_->ca_file());
  }

  testing::TestAccount account(const std::string& id, const std::string& password = "test-password-1") {
    return testing::make_test_account(deployment_->dir() + "/backend.json", client_->gateway(), id, id + "@plimora.test", password);
  }
  std::string mailed_code(const std::string& email) { return testing::code_from_outbox(deployment_->outbox_dir(), email); }

  // Request, read from the outbox, verify: the grant.
  std::string grant_for(const std::string& purpose, const std::string& email, const std::string& id = "") {
    auto [sent, answer] = client_->request_code(purpose, email, id);
    EXPECT_EQ(sent, 200) << answer.dump();
    auto [status, granted] = client_->verify_code(purpose, email, mailed_code(email));
    EXPECT_EQ(status, 200) << granted.dump();
    return granted.is_object() ? granted.value("grant", "") : "";
  }

  long long insert_job(const testing::TestAccount& a, const std::string& pdfid) {
    auto r = client_->run(sql::kInsertJobNormal, {a.id, a.member_number, pdfid, 2, pdfid + ".pdf", "2026-12-18", 1, "c.pdf", kVersion},
                          {a.token, "", ""});
    EXPECT_TRUE(r) << deployment_->backend().log();
    return r ? r->at("insert_id").get<long long>() : 0;
  }

  std::unique_ptr<Deployment> deployment_;
  std::unique_ptr<Client> client_;
};

TEST_P(AccountSecurity, AnotherMembersRowsCannotBeReadChangedOrDeleted) {
  auto alice = account("alice");
  auto mallory = account("mallory");
  long long serial = insert_job(alice, "alice-job");
  deployment_->open_database()->execute("INSERT INTO `태그Plimora_알림` (`id`, `알림`, `링크`, `확인`) VALUES ('alice', '안내', '', 0)", {});
  const long long alert = 1;
  const long long n = alice.member_number;

  // Every statement as a signed-out key holder, then as mallory's session, with alice's values.
  struct Case {
    const char* statement;
    SqlParams params;
  };
  const Case cases[] = {
      {sql::kJobPageNormal, {"alice", n, 0}},
      {sql::kJobCount, {"alice", n}},
      {sql::kPendingJobs, {"alice", n}},
      {sql::kJobForStart, {serial}},
      {sql::kJobForDelete, {"alice", n, serial}},
      {sql::kJobSourcePath, {"alice-job"}},
      {sql::kFirstJobOfUser, {"alice"}},
      {sql::kRenameJob, {"taken", 1, "alice", n, serial}},
      {sql::kMarkJobDeleted, {serial}},
      {sql::kDeleteJob, {serial}},
      {sql::kCompleteJob, {1, 1, serial}},
      {sql::kMarkJobStarted, {9, serial}},
      {sql::kJobDone, {"v", "alice-job", "alice"}},
      {sql::kOpenAlerts, {"alice"}},
      {sql::kConfirmAlert, {alert}},
      {sql::kSetSettings, {"1:2:3", "alice"}},
      {sql::kSetMode, {"lite", "alice", n}},
      {sql::kModeOfMember, {"alice", n}},
      {sql::kSelfTestOfMember, {"alice"}},
      {sql::kSetSelfTestDone, {"alice"}},
      {sql::kClearMacByLogin, {"alice", alice.token}},
  };
  for (const auto& c : cases) {
    // Signed out: refused with a JSON error.
    json params = json::parse(GatewayAnswer(c.params).dump());
    auto [status, answer] = client_->raw(c.statement, params);
    EXPECT_EQ(status, 403) << c.statement;
    EXPECT_TRUE(answer.is_object() && answer.contains("error")) << c.statement;
    // Signed in as somebody else: nothing of alice's is reached.
    auto r = client_->run(c.statement, c.params, {mallory.token, "", ""});
    ASSERT_TRUE(r) << c.statement;
    if (r->is_array()) {
      bool count_only = r->size() == 1 && (r->at(0).contains("c") || r->at(0).contains("count"));
      if (count_only) EXPECT_EQ(r->at(0).begin().value(), 0) << c.statement;
      else EXPECT_TRUE(r->empty()) << c.statement << " " << r->dump();
    } else {
      EXPECT_EQ(r->at("affected_rows"), 0) << c.statement;
    }
  }
  // An insert in alice's name is refused outright.
  EXPECT_EQ(client_->raw(sql::kInsertJobNormal, {"alice", n, "forged", 1, "f", "2026-12-18", 1, "c", "v"}, {{"session", mallory.token}}).first, 403);
  EXPECT_EQ(client_->raw(sql::kInsertJobNormal, {"mallory", n, "forged", 1, "f", "2026-12-18", 1, "c", "v"}, {{"session", mallory.token}}).first, 403);

  // Alice's rows are as they were.
  const GatewayExtras as_alice{alice.token, "", ""};
  auto job = client_->run(sql::kJobForStart, {serial}, as_alice);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->size(), 1u);
  EXPECT_EQ(job->at(0).at("파일명"), "alice-job.pdf");
  EXPECT_TRUE(job->at(0).at("오류").is_null());
  EXPECT_EQ(client_->run(sql::kOpenAlerts, {"alice"}, as_alice)->size(), 1u);
  EXPECT_EQ(client_->run(sql::kConfirmAlert, {alert}, as_alice)->at("affected_rows"), 1);
  EXPECT_EQ(client_->run(sql::kModeOfMember, {"alice", n}, as_alice)->at(0).at("모드"), "");
  EXPECT_EQ(client_->run(sql::kRenameJob, {"renamed", 2, "alice", n, serial}, as_alice)->at("affected_rows"), 1);
}

TEST_P(AccountSecurity, APasswordIsSetOnlyWithTheCurrentPasswordOrAMailedCode) {
  auto alice = account("alice", "alice-password");
  auto mallory = account("mallory", "mallory-password");
  const long long n = alice.member_number;
  // A guessed member number, signed out and signed in.
  EXPECT_EQ(client_->raw(sql::kSetPassword, {"stolen-pass", "alice", n}).first, 403);
  EXPECT_EQ(client_->raw(sql::kSetPassword, {"stolen-pass", "alice", n}, {{"session", mallory.token}}).first, 403);
  ASSERT_EQ(client_->run(sql::kMemberNumberByLoginAndEmail, {"mallory", "mallory-password", "mallory@plimora.test"},
                         {mallory.token, "", ""})->size(), 1u);
  EXPECT_EQ(client_->run(sql::kSetPassword, {"stolen-pass", "alice", n}, {mallory.token, "", ""})->at("affected_rows"), 0);
  // Grants: none, made up, for another address, for the other purpose.
  const std::string own_grant = grant_for("recovery", "mallory@plimora.test", "mallory");
  EXPECT_EQ(client_->raw(sql::kSetPassword, {"stolen-pass", "alice", n}, {{"grant", std::string(64, '1')}}).first, 403);
  EXPECT_EQ(client_->raw(sql::kSetPassword, {"stolen-pass", "alice", n}, {{"grant", own_grant}}).first, 403);
  const std::string signup_grant = grant_for("signup", "fresh@plimora.test");
  EXPECT_EQ(client_->raw(sql::kSetPassword, {"stolen-pass", "alice", n}, {{"grant", signup_grant}}).first, 403);
  // The hash is never answered, so it cannot be sent back as a password either.
  auto stored = deployment_->open_database()->execute("SELECT `pw` FROM `태그Plimora회원` WHERE `id` = 'alice'", {});
  EXPECT_TRUE(testing::sign_in(client_->gateway(), "alice", stored.rows.at(0).at("pw").get<std::string>()).empty());
  EXPECT_FALSE(testing::sign_in(client_->gateway(), "alice", "alice-password").empty());
  EXPECT_TRUE(testing::sign_in(client_->gateway(), "alice", "stolen-pass").empty());
}

TEST_P(AccountSecurity, CodesTakeFiveTriesAndRequestsAreLimited) {
  auto alice = account("alice");
  auto [sent, answer] = client_->request_code("recovery", "alice@plimora.test", "alice");
  ASSERT_EQ(sent, 200) << answer.dump();
  EXPECT_EQ(answer, json({{"sent", true}}));
  const std::string code = mailed_code("alice@plimora.test");
  ASSERT_EQ(code.size(), 6u);
  const std::string wrong = code == "123456" ? "654321" : "123456";
  for (int left = 4; left >= 0; --left) {
    auto [status, refused] = client_->verify_code("recovery", "alice@plimora.test", wrong);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(refused, json({{"error", "wrong code"}, {"tries_left", left}}));
  }
  // The sixth try is refused, even with the right code.
  EXPECT_EQ(client_->verify_code("recovery", "alice@plimora.test", code).first, 410);
  // A code for one purpose is no code for the other.
  ASSERT_EQ(client_->request_code("recovery", "alice@plimora.test", "alice").first, 200);
  EXPECT_EQ(client_->verify_code("signup", "alice@plimora.test", mailed_code("alice@plimora.test")).first, 410);

  // Bad input, unknown members, addresses in use.
  EXPECT_EQ(client_->request_code("recovery", "alice@plimora.test", "mallory").first, 404);
  EXPECT_EQ(client_->request_code("recovery", "alice@plimora.test").first, 400);
  EXPECT_EQ(client_->request_code("signup", "alice@plimora.test").first, 409);
  EXPECT_EQ(client_->request_code("other", "x@plimora.test").first, 400);
  EXPECT_EQ(client_->request_code("signup", "not an address").first, 400);
  EXPECT_EQ(client_->verify_code("recovery", "alice@plimora.test", "12345").first, 400);
  EXPECT_EQ(client_->post("/api/request_code.php", {{"key", "wrong"}, {"purpose", "signup"}, {"email", "y@plimora.test"}}).first, 401);

  // Five code mails to one address per hour; the sixth is refused and not sent.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(client_->request_code("signup", "flood@plimora.test").first, 200) << i;
  EXPECT_EQ(client_->request_code("signup", "flood@plimora.test").first, 200);
  const std::string last = mailed_code("flood@plimora.test");
  EXPECT_EQ(client_->request_code("signup", "flood@plimora.test").first, 429);
  EXPECT_EQ(mailed_code("flood@plimora.test"), last);
  EXPECT_EQ(client_->verify_code("signup", "flood@plimora.test", last).first, 200);
}

TEST(CodeRequests, OneClientAddressIsLimitedAcrossAddresses) {
  Deployment d("sqlite", deployment_settings({{"codes_per_client", 3}}));
  Client client(d.backend().base_url(), d.ca_file());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.request_code("signup", "a" + std::to_string(i) + "@plimora.test").first, 200);
  EXPECT_EQ(client.request_code("signup", "a9@plimora.test").first, 429);
}

TEST_P(AccountSecurity, SignUpWithTheMailedCodeThenSignInAndRememberedComputer) {
  const std::string email = "newbie@plimora.test";
  auto [sent, answer] = client_->request_code("signup", email);
  ASSERT_EQ(sent, 200) << answer.dump();
  auto mail = testing::newest_outbox_mail(deployment_->outbox_dir(), email);
  EXPECT_EQ(mail.subject, "Plimora 회원가입 코드발급");
  const std::string code = mailed_code(email);
  EXPECT_NE(mail.body.find("코드번호 : " + code + "  입니다."), std::string::npos) << mail.body;
  EXPECT_NE(mail.body.find("- Plimora 공식 홈 : https://plimora.test/"), std::string::npos);
  EXPECT_NE(mail.body.find("\n\n- Plimora 문의 : help@plimora.test"), std::string::npos);

  auto [status, granted] = client_->verify_code("signup", email, code);
  ASSERT_EQ(status, 200) << granted.dump();
  const std::string grant = granted.at("grant");
  const json row = {"newbie", "newbie-password", email, "2026-12-18"};
  // Without the grant, with a short password, without the device token, or for another address.
  EXPECT_EQ(client_->raw(sql::kInsertMember, row, {{"device", kDeviceA}}).first, 403);
  auto short_pw = client_->raw(sql::kInsertMember, {"newbie", "short", email, "2026-12-18"}, {{"grant", grant}, {"device", kDeviceA}});
  EXPECT_EQ(short_pw.first, 400);
  EXPECT_EQ(short_pw.second.at("error"), "password too short");
  EXPECT_EQ(client_->raw(sql::kInsertMember, row, {{"grant", grant}}).first, 400);
  EXPECT_EQ(client_->raw(sql::kInsertMember, {"newbie", "newbie-password", "else@plimora.test", "2026-12-18"},
                         {{"grant", grant}, {"device", kDeviceA}}).first, 403);
  auto made = client_->run(sql::kInsertMember, {"newbie", "newbie-password", email, "2026-12-18"}, {"", grant, kDeviceA});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->at("affected_rows"), 1);
  // A grant is used once.
  EXPECT_EQ(client_->raw(sql::kInsertMember, {"newbie2", "newbie-password", email, "2026-12-18"}, {{"grant", grant}, {"device", kDeviceA}}).first, 403);

  long long number = 0;
  const std::string token = testing::sign_in(client_->gateway(), "newbie", "newbie-password", &number);
  ASSERT_EQ(token.size(), 64u);
  // Ticked automatic sign-in remembers this device; the next start signs in by it alone.
  EXPECT_EQ(client_->run(sql::kSetMacByLogin, {kDeviceA, "newbie", token}, {token, "", ""})->at("affected_rows"), 1);
  auto automatic = client_->run(sql::kMemberByMac, {kDeviceA});
  ASSERT_TRUE(automatic);
  ASSERT_EQ(automatic->size(), 1u);
  EXPECT_EQ(automatic->at(0).at("id"), "newbie");
  const std::string auto_token = automatic->at(0).at("pw");
  EXPECT_EQ(client_->run(sql::kModeOfMember, {"newbie", number}, {auto_token, "", ""})->size(), 1u);
  EXPECT_TRUE(client_->run(sql::kMemberByMac, {kDeviceB})->empty());
  // One remembered computer: signing in elsewhere with the box ticked moves it.
  const std::string second = testing::sign_in(client_->gateway(), "newbie", "newbie-password");
  EXPECT_EQ(client_->run(sql::kSetMacByLogin, {kDeviceB, "newbie", "newbie-password"}, {second, "", ""})->at("affected_rows"), 1);
  EXPECT_TRUE(client_->run(sql::kMemberByMac, {kDeviceA})->empty());
  EXPECT_EQ(client_->run(sql::kMemberByMac, {kDeviceB})->size(), 1u);
  // Sign-out forgets the computer and ends that session; the others stay.
  EXPECT_EQ(client_->run(sql::kClearMacByLogin, {"newbie", second}, {second, "", ""})->at("affected_rows"), 1);
  EXPECT_TRUE(client_->run(sql::kMemberByMac, {kDeviceB})->empty());
  EXPECT_FALSE(client_->run(sql::kModeOfMember, {"newbie", number}, {second, "", ""}));
  EXPECT_TRUE(client_->run(sql::kModeOfMember, {"newbie", number}, {token, "", ""}));
}

TEST_P(AccountSecurity, TwoGrantsForOneAddressMakeOneAccount) {
  const std::string email = "twice@plimora.test";
  const std::string first = grant_for("signup", email);
  const std::string second = grant_for("signup", email);
  EXPECT_EQ(client_->raw(sql::kInsertMember, {"twice1", "twice-password", email, "2026-12-18"}, {{"grant", first}, {"device", kDeviceA}}).first, 200);
  EXPECT_EQ(client_->raw(sql::kInsertMember, {"twice2", "twice-password", email, "2026-12-18"}, {{"grant", second}, {"device", kDeviceA}}).first, 409);
}

TEST_P(AccountSecurity, ADeviceMakesAtMostThreeAccounts) {
  for (int i = 0; i < 4; ++i) {
    const std::string email = "dev" + std::to_string(i) + "@plimora.test";
    const std::string grant = grant_for("signup", email);
    auto [status, answer] = client_->raw(sql::kInsertMember, {"dev" + std::to_string(i), "device-password", email, "2026-12-18"},
                                         {{"grant", grant}, {"device", kDeviceA}});
    if (i < 3) {
      EXPECT_EQ(status, 200) << answer.dump();
    } else {
      EXPECT_EQ(status, 403);
      EXPECT_EQ(answer, json({{"error", "device limit"}}));
      // The refused insert gave its grant back: another device may use it.
      EXPECT_EQ(client_->raw(sql::kInsertMember, {"dev3", "device-password", email, "2026-12-18"},
                             {{"grant", grant}, {"device", kDeviceB}}).first, 200);
    }
  }
}

TEST_P(AccountSecurity, RecoverySetsANewPasswordAndEndsTheOldSessions) {
  auto alice = account("alice", "forgotten-pass");
  auto [sent, answer] = client_->request_code("recovery", "alice@plimora.test", "alice");
  ASSERT_EQ(sent, 200) << answer.dump();
  auto mail = testing::newest_outbox_mail(deployment_->outbox_dir(), "alice@plimora.test");
  EXPECT_EQ(mail.subject, "패스워드찾기");
  EXPECT_EQ(mail.body.rfind("안녕하세요. Plimora입니다.", 0), 0u) << mail.body;
  const std::string end = "감사합니다.";
  EXPECT_EQ(mail.body.substr(mail.body.size() - end.size()), end);
  EXPECT_EQ(mail.body.find("forgotten-pass"), std::string::npos);
  auto [status, granted] = client_->verify_code("recovery", "alice@plimora.test", mailed_code("alice@plimora.test"));
  ASSERT_EQ(status, 200);
  auto number = client_->run(sql::kMemberNumberByIdAndEmail, {"alice", "alice@plimora.test"});
  ASSERT_TRUE(number);
  ASSERT_EQ(number->size(), 1u);
  auto too_short = client_->raw(sql::kSetPassword, {"short", "alice", number->at(0).at("회원고유번호")}, {{"grant", granted.at("grant")}});
  EXPECT_EQ(too_short.first, 400);
  auto set = client_->run(sql::kSetPassword, {"remembered-pass", "alice", number->at(0).at("회원고유번호")}, {"", granted.at("grant"), ""});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->at("affected_rows"), 1);
  EXPECT_TRUE(testing::sign_in(client_->gateway(), "alice", "forgotten-pass").empty());
  EXPECT_FALSE(testing::sign_in(client_->gateway(), "alice", "remembered-pass").empty());
  EXPECT_FALSE(client_->run(sql::kModeOfMember, {"alice", alice.member_number}, {alice.token, "", ""}));
}

INSTANTIATE_TEST_SUITE_P(Databases, AccountSecurity, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return info.param; });

// Two back ends on one MariaDB database: one user's steps go alternately to each, so sessions,
// codes, tries and counters must all live in the database.
TEST(TwoBackends, OneUsersFlowAlternatesBetweenThem) {
  std::string why;
  if (!mariadb_server(why)) GTEST_SKIP() << why;
  Deployment first("mariadb", deployment_settings({{"codes_per_address", 2}}));
  json config = first.config();
  const std::string dir = first.dir();
  for (const char* key : {"tls_certificate", "tls_private_key", "results_dir", "replacements_file"})
    config[key] = dir + "/" + config[key].get<std::string>();
  config["mail"]["outbox_dir"] = dir + "/outbox";
  const std::string second_dir = dir + "/second";
  fs::create_directories(second_dir);
  BackendProcess second(second_dir, config);
  Client a(first.backend().base_url(), first.ca_file());
  Client b(second.base_url(), first.ca_file());
  const std::string email = "both@plimora.test";
  auto code = [&] { return testing::code_from_outbox(first.outbox_dir(), email); };

  ASSERT_EQ(a.request_code("signup", email).first, 200);
  EXPECT_EQ(b.verify_code("signup", email, code() == "111111" ? "222222" : "111111").second.value("tries_left", -1), 4);
  auto granted = a.verify_code("signup", email, code());
  ASSERT_EQ(granted.first, 200);
  ASSERT_TRUE(b.run(sql::kInsertMember, {"both", "both-password", email, "2026-12-18"}, {"", granted.second.at("grant"), kDeviceA}));
  long long number = 0;
  const std::string token = testing::sign_in(a.gateway(), "both", "both-password", &number);
  ASSERT_FALSE(token.empty());
  const GatewayExtras session{token, "", ""};
  ASSERT_TRUE(b.run(sql::kSetMacByLogin, {kDeviceA, "both", token}, session));
  auto automatic = a.run(sql::kMemberByMac, {kDeviceA});
  ASSERT_TRUE(automatic);
  ASSERT_EQ(automatic->size(), 1u);
  ASSERT_TRUE(b.run(sql::kInsertJobNormal, {"both", number, "both-job", 2, "b.pdf", "2026-12-18", 1, "c", kVersion},
                    {automatic->at(0).at("pw"), "", ""}));
  auto listed = a.run(sql::kJobPageNormal, {"both", number, 0}, session);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
  // The job's result, stored through one back end, is served and removed through the other
  // (both keep results in the folder their setting names).
  http::HttpClient web(first.ca_file());
  const http::RequestOptions as_both{10, {"X-Plimora-Session: " + token}, false};
  const std::string result = R"({"pages":[{"page":1,"lines":[]}]})";
  ASSERT_EQ(web.post_form(b.url("/api/store_result.php"), {{"pdfid", "both-job"}, {"result", result}}, as_both).status, 200);
  auto served = web.get(a.url("/json/both-job.json"), as_both);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, result);
  EXPECT_EQ(web.post_form(a.url("/api/delete_result.php"), {{"pdfid", "both-job"}}, as_both).status, 200);
  EXPECT_EQ(web.get(b.url("/json/both-job.json"), as_both).status, 404);
  ASSERT_TRUE(a.run(sql::kMemberNumberByLoginAndEmail, {"both", "both-password", email}, session));
  EXPECT_EQ(b.run(sql::kSetPassword, {"both-password-2", "both", number}, session)->at("affected_rows"), 1);
  EXPECT_FALSE(testing::sign_in(b.gateway(), "both", "both-password-2").empty());
  // The address's code limit counts on both: two requests, then the third is refused.
  EXPECT_EQ(b.request_code("recovery", email, "both").first, 200);
  EXPECT_EQ(a.request_code("recovery", email, "both").first, 200);
  EXPECT_EQ(b.request_code("recovery", email, "both").first, 429);
  ASSERT_TRUE(b.run(sql::kClearMacByLogin, {"both", token}, session));
  EXPECT_TRUE(a.run(sql::kMemberByMac, {kDeviceA})->empty());
}

}  // namespace
}  // namespace plimora::backend_test
