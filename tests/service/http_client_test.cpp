#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "service/http_client.h"
#include "service/https_downloader.h"
#include "tests/service/support/https_test_server.h"
#include "tests/service/support/loopback_pki.h"
#include "tests/service/support/temp_dir.h"

using namespace plimora;
using plimora::test_support::HttpsTestServer;
using plimora::test_support::LoopbackPki;
using plimora::test_support::TempDir;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("plimora-http");
    pki_ = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, dir_->file("pki"));
    other_pki_ = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, dir_->file("other-pki"));
  }
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    gate_ = release_.get_future().share();
    server_ = std::make_unique<HttpsTestServer>(pki_.server_cert, pki_.server_key);
    auto& s = server_->routes();
    s.Get("/text", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hello " + req.get_header_value("app_id"), "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("{\"error\":\"none\"}", "application/json");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pattern_bytes(1000003), "application/octet-stream");
    });
    s.Get("/r1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/r2", 302); });
    s.Get("/r2", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/json/x.json", 301); });
    s.Get("/json/x.json", [this](const httplib::Request& req, httplib::Response& res) {
      last_method_ = req.method;
      res.set_content("{\"lines\":[]}", "application/json");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      gate_.wait();  // answers only once the test lets it
      res.set_content("late", "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "\n" + req.body, "text/plain");
    });
    s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_param_value("pdfid") + "|" + req.get_param_value("mathapi_url") + "|" +
                          req.get_param_value("note"),
                      "text/plain");
    });
    s.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
      if (!req.is_multipart_form_data() || !req.has_file("file")) {
        res.status = 400;
        return;
      }
      auto file = req.get_file_value("file");
      auto options = req.get_file_value("options_json");
      res.set_content(file.filename + "|" + file.content_type + "|" + std::to_string(file.content.size()) + "|" +
                          (file.content == pattern_bytes(70001) ? "same" : "different") + "|" + options.content,
                      "text/plain");
    });
    server_->start();
  }
  void TearDown() override {
    if (!released_) release_.set_value();
    server_->stop();
  }

  http::HttpClient client() const { return http::HttpClient(pki_.ca_bundle); }

  static TempDir* dir_;
  static LoopbackPki pki_;
  static LoopbackPki other_pki_;
  std::unique_ptr<HttpsTestServer> server_;
  std::promise<void> release_;
  std::shared_future<void> gate_;
  bool released_ = false;
  std::string last_method_;
};

TempDir* HttpClientTest::dir_ = nullptr;
LoopbackPki HttpClientTest::pki_;
LoopbackPki HttpClientTest::other_pki_;

TEST_F(HttpClientTest, GetIntoMemoryWithRequestHeaders) {
  http::RequestOptions o;
  o.headers = {"app_id: plim-1"};
  auto r = client().get(server_->url("/text"), o);
  ASSERT_TRUE(r.ok()) << r.failure();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello plim-1");
  EXPECT_EQ(r.content_type, "text/plain");
  // The certificate names localhost as well as 127.0.0.1.
  EXPECT_TRUE(client().get(server_->url("/text", "localhost")).ok());
}

TEST_F(HttpClientTest, ErrorStatusIsAResponseButNotOk) {
  auto r = client().get(server_->url("/missing"));
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.failure(), "HTTP 404");
  EXPECT_EQ(r.body, "{\"error\":\"none\"}");
}

TEST_F(HttpClientTest, TimeLimitEndsAStalledRequest) {
  http::RequestOptions o;
  o.timeout_seconds = 0.3;
  auto r = client().get(server_->url("/slow"), o);
  release_.set_value();
  released_ = true;
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.error.find("imeout"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, HeadFollowsRedirectsToTheFinalContentType) {
  auto r = client().head(server_->url("/r1"));
  ASSERT_TRUE(r.ok()) << r.failure();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(r.effective_url, server_->url("/json/x.json"));
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(last_method_, "HEAD");
}

TEST_F(HttpClientTest, GetFollowsRedirectsOnlyWhenAsked) {
  auto plain = client().get(server_->url("/r1"));
  EXPECT_EQ(plain.status, 302);
  http::RequestOptions o;
  o.follow_redirects = true;
  auto followed = client().get(server_->url("/r1"), o);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "{\"lines\":[]}");
}

TEST_F(HttpClientTest, PostJsonSendsTheBodyAsJson) {
  std::string body = R"({"sql":"SELECT 1 as test_result","params":null,"key":"k"})";
  auto r = client().post_json(server_->url("/echo"), body);
  ASSERT_TRUE(r.ok()) << r.failure();
  EXPECT_EQ(r.body, "application/json\n" + body);
}

TEST_F(HttpClientTest, PostFormEncodesFieldValues) {
  auto r = client().post_form(server_->url("/form"), {{"pdfid", "2025_01&x=1"},
                                                       {"mathapi_url", "https://m.example/v3/pdf/"},
                                                       {"note", "한글 값 + 공백"}});
  ASSERT_TRUE(r.ok()) << r.failure();
  EXPECT_EQ(r.body, "2025_01&x=1|https://m.example/v3/pdf/|한글 값 + 공백");
}

TEST_F(HttpClientTest, MultipartCarriesFilesAndFields) {
  TempDir tmp("plimora-http-mp");
  std::string path = tmp.file("a.pdf");
  std::ofstream(path, std::ios::binary) << pattern_bytes(70001);
  auto r = client().post_multipart(server_->url("/upload"), {{"options_json", "{\"page_ranges\":\"1-3\"}"}},
                                   {{"file", path, "문제지.pdf", "application/pdf"}});
  ASSERT_TRUE(r.ok()) << r.failure();
  EXPECT_EQ(r.body, "문제지.pdf|application/pdf|70001|same|{\"page_ranges\":\"1-3\"}");

  auto missing = client().post_multipart(server_->url("/upload"), {}, {{"file", tmp.file("none.pdf"), "", ""}});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("none.pdf"), std::string::npos) << missing.error;
}

TEST_F(HttpClientTest, StreamedDownloadWritesTheWholeBodyInChunks) {
  TempDir tmp("plimora-http-dl");
  for (size_t chunk : {size_t(1), size_t(4096), size_t(1) << 22}) {
    std::string path = tmp.file("big-" + std::to_string(chunk));
    auto r = client().get_to_file(server_->url("/big"), path, {}, chunk);
    ASSERT_TRUE(r.ok()) << r.failure();
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(read_all(path), pattern_bytes(1000003)) << "chunk " << chunk;
  }
}

TEST_F(HttpClientTest, FailedDownloadLeavesNoFile) {
  TempDir tmp("plimora-http-dl");
  std::string path = tmp.file("x.json");
  std::ofstream(path) << "old content";
  auto r = client().get_to_file(server_->url("/missing"), path);
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(std::filesystem::exists(path));

  http::RequestOptions o;
  o.timeout_seconds = 0.3;
  auto stalled = client().get_to_file(server_->url("/slow"), path, o);
  EXPECT_FALSE(stalled.ok());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HttpClientTest, CertificateNotFromTheCaIsRefused) {
  struct Case {
    const char* what;
    std::string ca_file;
  } cases[] = {{"another local CA", other_pki_.ca_cert}, {"the system roots", ""}};
  // A session verified under the right CA exists; it must not let another client in.
  ASSERT_TRUE(client().get(server_->url("/text")).ok());
  for (const auto& c : cases) {
    http::HttpClient other(c.ca_file);
    auto r = other.get(server_->url("/text"));
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << c.what << ": " << r.error;
    auto h = other.head(server_->url("/r1"));
    EXPECT_FALSE(h.ok()) << c.what;
  }
}

TEST_F(HttpClientTest, UnreadableCaFileIsAnErrorNotAnException) {
  http::HttpClient broken(dir_->file("no-such-ca.pem"));
  auto r = broken.get(server_->url("/text"));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("no-such-ca.pem"), std::string::npos) << r.error;
  TempDir tmp("plimora-http-dl");
  auto f = broken.get_to_file(server_->url("/big"), tmp.file("x"));
  EXPECT_FALSE(f.ok());
  EXPECT_FALSE(std::filesystem::exists(tmp.file("x")));
}

TEST_F(HttpClientTest, NonHttpSchemesAreRefused) {
  TempDir tmp("plimora-http-file");
  std::ofstream(tmp.file("secret")) << "local";
  auto r = client().get("file://" + tmp.file("secret"));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpClientTest, ManyThreadsShareOneClient) {
  http::HttpClient shared = client();
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto r = shared.get(server_->url("/json/x.json"));
        if (r.ok() && r.body == "{\"lines\":[]}") ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 120);
}

TEST_F(HttpClientTest, DownloaderReportsStatusBodyAndErrors) {
  HttpsDownloader d(client());
  auto ok = d.get(server_->url("/json/x.json"), 5);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"lines\":[]}");

  auto redirected = d.get(server_->url("/r1"), 5);
  EXPECT_TRUE(redirected.ok);
  EXPECT_EQ(redirected.body, "{\"lines\":[]}");

  auto missing = d.get(server_->url("/missing"), 5);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error, "HTTP 404");

  TempDir tmp("plimora-http-dl");
  auto file = d.get_to_file(server_->url("/big"), tmp.file("p.png"), 5, 8192);
  EXPECT_TRUE(file.ok);
  EXPECT_TRUE(file.body.empty());
  EXPECT_EQ(std::filesystem::file_size(tmp.file("p.png")), 1000003u);

  HttpsDownloader strict{http::HttpClient(other_pki_.ca_cert)};
  auto refused = strict.get(server_->url("/json/x.json"), 5);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
}

}  // namespace
