// The web endpoints of a running plimora-backend: result files, the copy from the recognition
// service, the replacement file and the mail endpoint.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "service/gateway_client.h"
#include "service/http_client.h"
#include "service/statements.h"
#include "tests/backend/backend_deployment.h"
#include "tests/support/test_account.h"

namespace plimora::backend_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stand-in for the recognition service on plain HTTP: serves {id}.lines.mmd.json under
// /v3/pdf/ to requests carrying the expected app_id and app_key.
class FakeRecognizer {
 public:
  FakeRecognizer() {
    server_.Get(R"(/v3/pdf/([A-Za-z0-9_-]+)\.lines\.mmd\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.get_header_value("app_id") != "app-1" || req.get_header_value("app_key") != "key-1") {
        res.status = 401;
        return;
      }
      if (req.matches[1] != "known-id") {
        res.status = 404;
        return;
      }
      res.set_content(kResult, "application/json");
    });
    server_.Get(R"(/other/(.*))", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(R"({"pages": []})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeRecognizer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v3/pdf/"; }
  std::string other() const { return "http://127.0.0.1:" + std::to_string(port_) + "/other/"; }

  static constexpr const char* kResult = R"({"pages": [{"page": 1, "lines": [{"text": "$x^2$"}]}]})";
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class WebEndpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    deployment_ = std::make_unique<Deployment>(
        "sqlite", json{{"recognition", {{"base_url", recognizer_.base()}, {"app_id", "app-1"}, {"app_key", "key-1"}}},
                       {"links", {{"support_email", "help@plimora.test"}}},
                       {"sample_job_id", "sample-job"}});
    client_ = std::make_unique<http::HttpClient>(deployment_->ca_file());
    gateway_ = {deployment_->gateway_url(), kGatewayKey, deployment_->ca_file(), 10};
    owner_ = testing::make_test_account(deployment_->dir() + "/backend.json", gateway_, "web-owner");
  }

  // A job row of the member, so that its result may be stored and read.
  void own_job(const testing::TestAccount& a, const std::string& pdfid) {
    ASSERT_TRUE(mysqll_at(gateway_, sql::kInsertJobNormal,
                          {a.id, a.member_number, pdfid, 2, pdfid + ".pdf", "2026-12-18", 1, "c.pdf", "v"}, {a.token, "", ""}));
  }

  static http::RequestOptions as(const std::string& token, double timeout = 5, bool follow = false) {
    http::RequestOptions o{timeout, {}, follow};
    if (!token.empty()) o.headers.push_back("X-Plimora-Session: " + token);
    return o;
  }

  http::Response save(const std::string& pdfid, const std::string& mathapi_url, const std::string& filename,
                      const std::string& token = "") {
    return client_->post_form(deployment_->url("/save_json_data.php"),
                              {{"pdfid", pdfid}, {"mathapi_url", mathapi_url}, {"filename", filename}, {"app_id", "app-1"}, {"app_key", "key-1"}},
                              as(token.empty() ? owner_.token : token, 60));
  }

  FakeRecognizer recognizer_;
  std::unique_ptr<Deployment> deployment_;
  std::unique_ptr<http::HttpClient> client_;
  GatewayEndpoint gateway_;
  testing::TestAccount owner_;
};

TEST_F(WebEndpoints, ResultPresenceIsTheJsonContentType) {
  own_job(owner_, "2026_12_18_abc");
  auto absent = client_->head(deployment_->url("/json/2026_12_18_abc.json"), as(owner_.token, 5, true));
  EXPECT_EQ(absent.status, 404);
  EXPECT_EQ(absent.content_type.find("application/json"), std::string::npos);

  const std::string body = R"({"pages": [], "note": "한글"})";
  std::ofstream(deployment_->results_dir() + "/2026_12_18_abc.json") << body;
  auto present = client_->head(deployment_->url("/json/2026_12_18_abc.json"), as(owner_.token, 5, true));
  EXPECT_EQ(present.status, 200);
  EXPECT_EQ(present.content_type, "application/json");
  auto got = client_->get(deployment_->url("/json/2026_12_18_abc.json"), as(owner_.token));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, body);
}

TEST_F(WebEndpoints, ResultsAreServedOnlyToTheJobsOwnerAndTheSampleToEverySession) {
  own_job(owner_, "owned-1");
  auto other = testing::make_test_account(deployment_->dir() + "/backend.json", gateway_, "web-other");
  for (const char* id : {"owned-1", "sample-job"})
    std::ofstream(deployment_->results_dir() + "/" + id + ".json") << R"({"pages": []})";
  struct Case {
    const char* name;
    std::string token;
    int status;
  };
  const Case cases[] = {
      {"owned-1.json", owner_.token, 200},
      {"owned-1.json", other.token, 404},
      {"owned-1.json", "", 403},
      {"owned-1.json", std::string(64, '0'), 403},
      {"sample-job.json", other.token, 200},
      {"sample-job.json", "", 403},
  };
  for (const auto& c : cases) {
    auto got = client_->get(deployment_->url(std::string("/json/") + c.name), as(c.token));
    EXPECT_EQ(got.status, c.status) << c.name << " " << c.token;
    auto head = client_->head(deployment_->url(std::string("/json/") + c.name), as(c.token, 5, true));
    // Only a served result carries the JSON type that marks it present.
    EXPECT_EQ(head.content_type == "application/json", c.status == 200) << c.name;
  }
}

TEST_F(WebEndpoints, NamesThatLeaveTheResultsFolderAreRefused) {
  // A file beside the results folder that no request may reach.
  const std::string secret = R"({"secret": true})";
  std::ofstream(deployment_->dir() + "/secret.json") << secret;
  std::ofstream(deployment_->dir() + "/backend.json.json") << secret;
  fs::create_directories(deployment_->results_dir() + "/sub");
  std::ofstream(deployment_->results_dir() + "/sub/inner.json") << secret;

  httplib::SSLClient raw("127.0.0.1", deployment_->backend().port());
  raw.set_default_headers({{"X-Plimora-Session", owner_.token}});
  raw.set_ca_cert_path(deployment_->ca_file());
  raw.enable_server_certificate_verification(true);
  raw.set_url_encode(false);
  const char* const paths[] = {
      "/json/../secret.json",         "/json/..%2fsecret.json",        "/json/%2e%2e%2fsecret.json",
      "/json/%2E%2E/secret.json",     "/json/..%5csecret.json",        "/json/..\\secret.json",
      "/json/sub/inner.json",         "/json/sub%2finner.json",        "/json/%2fetc%2fpasswd.json",
      "/json/.json",                  "/json/..json",                  "/json/abc.json%00.json",
      "/json/backend.json.json",      "/json/abc.json/",
  };
  for (const char* path : paths) {
    auto res = raw.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_TRUE(res->status == 400 || res->status == 404) << path << " -> " << res->status;
    EXPECT_EQ(res->get_header_value("Content-Type").find("application/json"), std::string::npos) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
    auto head = raw.Head(path);
    ASSERT_TRUE(head) << path;
    EXPECT_NE(head->status, 200) << path;
  }
}

TEST_F(WebEndpoints, SaveJsonDataCopiesFromTheConfiguredServiceOnly) {
  for (const char* id : {"known-id", "missing-id"}) own_job(owner_, id);
  auto foreign = save("known-id", recognizer_.other(), "known-id.json");
  EXPECT_EQ(foreign.status, 403);
  json answer = json::parse(foreign.body);
  EXPECT_EQ(answer.at("success"), false);
  EXPECT_FALSE(answer.at("error").get<std::string>().empty());
  EXPECT_EQ(recognizer_.requests, 0);
  EXPECT_FALSE(fs::exists(deployment_->results_dir() + "/known-id.json"));

  auto other_host = save("known-id", "https://example.invalid/v3/pdf/", "known-id.json");
  EXPECT_EQ(other_host.status, 403);
  auto bad_name = save("known-id", recognizer_.base(), "../known-id.json");
  EXPECT_EQ(bad_name.status, 400);
  auto bad_id = save("../known-id", recognizer_.base(), "../known-id.json");
  EXPECT_EQ(bad_id.status, 400);
  EXPECT_EQ(recognizer_.requests, 0);

  auto missing = save("missing-id", recognizer_.base(), "missing-id.json");
  EXPECT_EQ(missing.status, 200);
  EXPECT_EQ(json::parse(missing.body).at("success"), false);
  EXPECT_FALSE(fs::exists(deployment_->results_dir() + "/missing-id.json"));

  auto ok = save("known-id", recognizer_.base(), "known-id.json");
  ASSERT_EQ(ok.status, 200) << ok.body;
  json stored = json::parse(ok.body);
  EXPECT_EQ(stored.at("success"), true);
  EXPECT_EQ(stored.at("file_size"), std::string(FakeRecognizer::kResult).size());
  EXPECT_EQ(read_all(deployment_->results_dir() + "/known-id.json"), FakeRecognizer::kResult);
  auto served = client_->get(deployment_->url("/json/known-id.json"), as(owner_.token));
  EXPECT_EQ(served.body, FakeRecognizer::kResult);
  EXPECT_EQ(served.content_type, "application/json");
}

TEST_F(WebEndpoints, SaveJsonDataStoresOnlyTheSessionsOwnJobsAndNeverLendsTheKeyToStrangers) {
  own_job(owner_, "known-id");
  auto other = testing::make_test_account(deployment_->dir() + "/backend.json", gateway_, "web-other");
  auto anonymous = [&](const http::RequestOptions& o) {
    // No app_id / app_key: the back end would use its own recognition key.
    return client_->post_form(deployment_->url("/save_json_data.php"),
                              {{"pdfid", "known-id"}, {"mathapi_url", recognizer_.base()}, {"filename", "known-id.json"}}, o);
  };
  for (const auto& options : {as(""), as(std::string(64, 'f')), as(other.token)}) {
    auto r = anonymous(options);
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(json::parse(r.body).at("success"), false);
  }
  EXPECT_EQ(recognizer_.requests, 0);
  EXPECT_FALSE(fs::exists(deployment_->results_dir() + "/known-id.json"));
  auto own = anonymous(as(owner_.token, 60));
  EXPECT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(json::parse(own.body).at("success"), true);
  EXPECT_EQ(recognizer_.requests, 1);
}

TEST_F(WebEndpoints, ReplacementFileIsServed) {
  auto r = client_->get(deployment_->url("/latex/latex_replacements.json"), {5, {}, false});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(json::parse(r.body).at("version"), "test-1");
}

// The signature file beside the rule file, byte for byte; none beside it is a 404.
TEST_F(WebEndpoints, ReplacementSignatureIsServedFromBesideTheFile) {
  const std::string url = deployment_->url("/latex/latex_replacements.json.sig");
  EXPECT_EQ(client_->get(url, {5, {}, false}).status, 404);
  const std::string sig = "c2lnbmF0dXJlIHRleHQ=\n";
  std::ofstream(deployment_->dir() + "/latex_replacements.json.sig", std::ios::binary) << sig;
  auto r = client_->get(url, {5, {}, false});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body, sig);
  fs::remove(deployment_->dir() + "/latex_replacements.json.sig");
}

TEST(ReplacementFile, ShippedFileIsServedByDefault) {
  Deployment d("sqlite", json{{"replacements_file", nullptr}});
  http::HttpClient client(d.ca_file());
  auto r = client.get(d.url("/latex/latex_replacements.json"), {5, {}, false});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  // The copy in the program folder, as the build placed it beside plimora-backend.
  EXPECT_TRUE(r.body == read_all(fs::path(PLIMORA_BINARY_DIR) / "bin" / "latex_replacements.json"));
  EXPECT_TRUE(json::parse(r.body).contains("version"));
}

TEST_F(WebEndpoints, MailEndpointChecksItsKeyAndWritesTheOutbox) {
  auto send = [&](const json& body) {
    auto r = client_->post_json(deployment_->url("/api/send_email_api.php"), body.dump(), {20, {}, false});
    return std::make_pair(r.status, json::parse(r.body.empty() ? "{}" : r.body));
  };
  auto outbox_files = [&] {
    size_t n = 0;
    if (fs::exists(deployment_->outbox_dir()))
      for (const auto& e : fs::directory_iterator(deployment_->outbox_dir())) n += e.path().extension() == ".eml";
    return n;
  };
  json mail = {{"to_email", "help@plimora.test"}, {"subject", "오류"}, {"body_html", "로그<br>"}};

  for (const json& key : {json("wrong"), json(""), json(nullptr)}) {
    json body = mail;
    if (!key.is_null()) body["api_key"] = key;
    auto [status, answer] = send(body);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(answer.at("success"), false);
  }
  json injected = mail;
  injected["api_key"] = kMailKey;
  injected["subject"] = "hi\r\nBcc: victim@example.kr";
  EXPECT_EQ(send(injected).first, 400);
  injected = mail;
  injected["api_key"] = kMailKey;
  injected["to_email"] = "a@example.kr, b@example.kr";
  EXPECT_EQ(send(injected).first, 400);
  EXPECT_EQ(outbox_files(), 0u);

  json good = mail;
  good["api_key"] = kMailKey;
  auto [status, answer] = send(good);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer.at("success"), true);
  EXPECT_EQ(answer.at("error"), "");
  ASSERT_EQ(outbox_files(), 1u);
  std::string message = read_all(fs::directory_iterator(deployment_->outbox_dir())->path());
  EXPECT_NE(message.find("To: help@plimora.test\r\n"), std::string::npos);
  EXPECT_NE(message.find("Subject: =?UTF-8?B?"), std::string::npos);
  // The back end's own template: the client's text as plain text.
  EXPECT_NE(message.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
}

TEST(MailEndpoint, SignedOutMailsOnlySupportSignedInAlsoItsOwnAddressAndFloodsAreCut) {
  Deployment d("sqlite", json{{"links", {{"support_email", "help@plimora.test"}}}, {"limits", {{"mails_per_client", 7}, {"mails_per_member", 3}}}});
  http::HttpClient client(d.ca_file());
  GatewayEndpoint gateway{d.gateway_url(), kGatewayKey, d.ca_file(), 10};
  auto kim = testing::make_test_account(d.dir() + "/backend.json", gateway, "mail-kim", "kim@plimora.test");
  auto send = [&](const std::string& to, const std::string& token) {
    json body = {{"to_email", to}, {"subject", "제목"}, {"body_html", "본문"}, {"api_key", kMailKey}};
    http::RequestOptions o{20, {}, false};
    if (!token.empty()) o.headers.push_back("X-Plimora-Session: " + token);
    return client.post_json(d.url("/api/send_email_api.php"), body.dump(), o).status;
  };
  struct Case {
    std::string to;
    std::string token;
    long status;
  };
  const Case cases[] = {
      {"kim@plimora.test", "", 403},          // a signed-out client cannot mail a member
      {"other@example.kr", kim.token, 403},   // nor a member somebody else
      {"help@plimora.test", "", 200},
      {"kim@plimora.test", kim.token, 200},
      {"help@plimora.test", kim.token, 200},
      {"kim@plimora.test", kim.token, 200},
      {"kim@plimora.test", kim.token, 429},   // the member's fourth mail in the hour
      {"help@plimora.test", "", 200},
      {"help@plimora.test", "", 200},
      {"help@plimora.test", "", 429},         // the client address's eighth request (refused ones count)
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.to, c.token), c.status) << c.to << " " << (c.token.empty() ? "signed out" : "signed in");
  size_t mails = 0;
  for (const auto& e : fs::directory_iterator(d.outbox_dir())) mails += e.path().extension() == ".eml";
  EXPECT_EQ(mails, 6u);
}

}  // namespace
}  // namespace plimora::backend_test
