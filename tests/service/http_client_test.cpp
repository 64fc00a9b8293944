/*
 * Checks an HTTPS client, and the downloader built on it, against a real TLS server on the local
 * machine. Two certificate sets with separate CAs are made once for the whole suite, while each
 * test gets its own server, started after its routes are registered. The handlers mostly echo what
 * they received, so a test compares one string to learn the method, header and body that arrived.
 * Two handlers also leave records in the fixture, the last method and the connection of each
 * request, and one blocks until the test or the teardown releases it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <openssl/ssl.h>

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

// Binary mode keeps the bytes unchanged for comparison. A file that can't be opened gives an empty
// string, not an error, so a missing file shows up as a content mismatch.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the same bytes for the same length, so handler and test can each build the expected data.
// The i / 7 term keeps the sequence from repeating every 256 bytes: byte 0 is 0, byte 1 is 131,
// byte 7 is 918 & 0xff = 150, and byte 256 is 36 rather than 0 again. A block written twice or 256
// bytes off therefore differs.
std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Both certificate sets lie under dir_ and are shared by all tests. The second one has its own
  // CA, which gives the refusal tests a CA that did not sign the fixture server's certificate.
  static void SetUpTestSuite() {
    dir_ = new TempDir("plimora-http");
    pki_ = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, dir_->file("pki"));
    other_pki_ = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, dir_->file("other-pki"));
  }
  // The certificate paths point into dir_, so it must outlive every test that starts a server or
  // builds a client.
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    // get_future may be called only once per promise; the shared copy lets more than one handler
    // thread wait on the same release.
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
    // Two hops with different codes, 302 and then 301, before the JSON. A client that follows only
    // one redirect ends at /r2 and not at the content.
    s.Get("/r1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/r2", 302); });
    s.Get("/r2", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/json/x.json", 301); });
    s.Get("/json/x.json", [this](const httplib::Request& req, httplib::Response& res) {
      // httplib also serves HEAD through handlers registered with Get, so the stored method tells
      // which of the two reached the end of the redirects.
      last_method_ = req.method;
      res.set_content("{\"lines\":[]}", "application/json");
    });
    // Which connection (client port) and TLS session carried the request, and what it asked.
    s.Get("/peer", [this](const httplib::Request& req, httplib::Response& res) { peer(req, res); });
    s.Post("/peer", [this](const httplib::Request& req, httplib::Response& res) { peer(req, res); });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      gate_.wait();  // answers only once the test lets it
      res.set_content("late", "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "\n" + req.body, "text/plain");
    });
    s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      // The parameters are read after form decoding, so the reply shows the values as a server
      // sees them, not as they were encoded on the wire.
      res.set_content(req.get_param_value("pdfid") + "|" + req.get_param_value("mathapi_url") + "|" +
                          req.get_param_value("note"),
                      "text/plain");
    });
    s.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
      // A body that isn't multipart, or has no part named "file", gets 400, which a test sees as a
      // response that isn't ok.
      if (!req.is_multipart_form_data() || !req.has_file("file")) {
        res.status = 400;
        return;
      }
      auto file = req.get_file_value("file");
      auto options = req.get_file_value("options_json");
      // The content is compared here and only "same" or "different" is returned, along with the
      // size, which keeps the reply short enough to match as one string.
      res.set_content(file.filename + "|" + file.content_type + "|" + std::to_string(file.content.size()) + "|" +
                          (file.content == pattern_bytes(70001) ? "same" : "different") + "|" + options.content,
                      "text/plain");
    });
    s.set_keep_alive_max_count(1000);  // the server's default closes a connection after 5 requests
    server_->start();
  }

  struct Peer {
    // The client's side of the TCP connection. Requests with the same port came over the same
    // connection, which is how the tests detect reuse.
    int port;
    bool resumed;
  };
  // Records the connection first and then answers "method|app_id|body". A missing header leaves
  // its field empty, so a plain GET gives "GET||". HEAD requests are recorded too, although their
  // reply has no body.
  void peer(const httplib::Request& req, httplib::Response& res) {
    bool resumed = req.ssl && SSL_session_reused(const_cast<SSL*>(req.ssl)) == 1;
    {
      // Handlers run on server threads, possibly several at once, so the list is changed only
      // under the lock.
      std::lock_guard<std::mutex> lock(peers_mutex_);
      peers_.push_back({req.remote_port, resumed});
    }
    res.set_content(req.method + "|" + req.get_header_value("app_id") + "|" + req.body, "text/plain");
  }
  // Returns a copy taken under the lock, so a test can go through it while the server is still
  // running.
  std::vector<Peer> peers() {
    std::lock_guard<std::mutex> lock(peers_mutex_);
    return peers_;
  }
  // Opens the gate before stopping, because a /slow handler may still be waiting and would keep
  // its server thread busy. Setting a promise twice throws, hence the check of released_.
  void TearDown() override {
    if (!released_) release_.set_value();
    server_->stop();
  }

  // Each call builds a separate client that trusts the CA of the fixture server. Tests about
  // connection reuse must keep one client in a variable instead of calling this for each request.
  http::HttpClient client() const { return http::HttpClient(pki_.ca_bundle); }

  static TempDir* dir_;
  static LoopbackPki pki_;
  static LoopbackPki other_pki_;
  std::unique_ptr<HttpsTestServer> server_;
  std::promise<void> release_;
  std::shared_future<void> gate_;
  // Must be set by a test that fulfils release_ itself, or the teardown would do it a second time.
  bool released_ = false;
  std::string last_method_;
  std::mutex peers_mutex_;
  // One entry per request to /peer, in the order the handlers ran; guarded by peers_mutex_.
  std::vector<Peer> peers_;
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

// An HTTP error status is kept apart from a transport error: error stays empty and the body is
// still delivered, while ok() is false and failure() builds its text from the status.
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
  // The gate opens only after get has returned, so no answer can arrive early and only the time
  // limit can have ended the request. Status 0 below means that no response came.
  release_.set_value();
  released_ = true;
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 0);
  // Leaving out the first letter matches both "Timeout" and "timeout".
  EXPECT_NE(r.error.find("imeout"), std::string::npos) << r.error;
}

// HEAD follows both redirects without the option that GET needs, and stays HEAD on the last hop
// instead of turning into GET.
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

// The values hold characters that have a meaning in form data. Sent raw, "2025_01&x=1" would split
// into pdfid=2025_01 and a second field x, and a raw "+" would be read as a space.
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
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before the upload reads it.
  std::ofstream(path, std::ios::binary) << pattern_bytes(70001);
  // The name sent to the server is given separately from the path: the local file is a.pdf, but
  // the reply must show the other name.
  auto r = client().post_multipart(server_->url("/upload"), {{"options_json", "{\"page_ranges\":\"1-3\"}"}},
                                   {{"file", path, "문제지.pdf", "application/pdf"}});
  ASSERT_TRUE(r.ok()) << r.failure();
  EXPECT_EQ(r.body, "문제지.pdf|application/pdf|70001|same|{\"page_ranges\":\"1-3\"}");

  // A file that doesn't exist must come back as an error that names its path, not as an upload
  // without the part.
  auto missing = client().post_multipart(server_->url("/upload"), {}, {{"file", tmp.file("none.pdf"), "", ""}});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("none.pdf"), std::string::npos) << missing.error;
}

TEST_F(HttpClientTest, StreamedDownloadWritesTheWholeBodyInChunks) {
  TempDir tmp("plimora-http-dl");
  // The body has 1000003 bytes, so the sizes cover a chunk of one byte, a size that doesn't divide
  // the body (244 chunks of 4096 leave 579 bytes) and one of 4194304 that is larger than the whole
  // body.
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
  // An earlier file at the target path must be gone after a failed download too, so that nobody
  // takes old content for the new result.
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
    // The handshake fails before any HTTP is exchanged, so there is no status, and the error must
    // speak of the certificate rather than of some other connection problem.
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << c.what << ": " << r.error;
    auto h = other.head(server_->url("/r1"));
    EXPECT_FALSE(h.ok()) << c.what;
  }
}

TEST_F(HttpClientTest, UnreadableCaFileIsAnErrorNotAnException) {
  // Building the client with a missing CA file must not throw; the problem is reported by each
  // request, with the file name in the error.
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
  // The file exists and can be read, so a failure comes from the scheme and not from a missing
  // file.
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
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Each request's own header comes back to it, whichever handle and connection it got.
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        http::RequestOptions o;
        o.headers = {"app_id: " + id};
        // Values 2, 5 and 8 of i are POSTs and the other seven are GETs, so both kinds mix on the
        // shared client. Thread 4 expects "POST|4-2|n=4-2" for i = 2 and "GET|4-3|" for i = 3.
        auto r = i % 3 == 2 ? shared.post_form(server_->url("/peer"), {{"n", id}}, o) : shared.get(server_->url("/peer"), o);
        std::string expected = i % 3 == 2 ? "POST|" + id + "|n=" + id : "GET|" + id + "|";
        if (r.ok() && r.body == expected) ++good;
      }
    });
  for (auto& t : threads) t.join();
  // 12 threads with 10 requests each; a failed request or a reply meant for another thread lowers
  // the count.
  EXPECT_EQ(good.load(), 120);
}

// Requests one after another on one client travel on one connection, and each carries only its
// own options: no method, header, body or redirect rule is left over from the request before.
TEST_F(HttpClientTest, ConsecutiveRequestsShareTheConnectionButNotTheirOptions) {
  TempDir tmp("plimora-http-reuse");
  http::HttpClient c = client();
  const std::string peer = server_->url("/peer");
  http::RequestOptions with_id;
  with_id.headers = {"app_id: plim-1"};
  http::RequestOptions follow;
  follow.follow_redirects = true;
  // Moves the downloaded file into r.body, so that the table below can check this step like the
  // others.
  auto to_file = [&] {
    auto r = c.get_to_file(peer, tmp.file("peer"));
    r.body = read_all(tmp.file("peer"));
    return r;
  };
  // The order of the steps matters: most plain requests come right after one whose method, body or
  // options could leak into them. A GET after the JSON POST that still carried the old body, for
  // example, would not answer "GET||".
  struct Step {
    const char* what;
    std::function<http::Response()> run;
    long status;
    std::string body;
  } steps[] = {
      {"GET with a header", [&] { return c.get(peer, with_id); }, 200, "GET|plim-1|"},
      {"HEAD", [&] { return c.head(peer); }, 200, ""},
      {"GET after HEAD", [&] { return c.get(peer); }, 200, "GET||"},
      {"POST of JSON", [&] { return c.post_json(peer, "{\"a\":1}"); }, 200, "POST||{\"a\":1}"},
      {"GET after POST", [&] { return c.get(peer); }, 200, "GET||"},
      {"redirect followed", [&] { return c.get(server_->url("/r1"), follow); }, 200, "{\"lines\":[]}"},
      {"redirect not followed", [&] { return c.get(server_->url("/r1")); }, 302, ""},
      {"form", [&] { return c.post_form(peer, {{"a", "1"}}, with_id); }, 200, "POST|plim-1|a=1"},
      {"download to a file", to_file, 200, "GET||"},
      {"GET after the download", [&] { return c.get(peer); }, 200, "GET||"},
  };
  for (const auto& step : steps) {
    auto r = step.run();
    EXPECT_TRUE(r.error.empty()) << step.what << ": " << r.error;
    EXPECT_EQ(r.status, step.status) << step.what;
    EXPECT_EQ(r.body, step.body) << step.what;
  }
  auto seen = peers();
  // Ten steps run, but the two redirect steps never reach /peer, which leaves eight entries, the
  // HEAD among them. Equal ports across those eight also show that the redirect steps in between
  // did not break the connection.
  ASSERT_EQ(seen.size(), 8u);
  for (const auto& p : seen) EXPECT_EQ(p.port, seen.front().port) << "a new connection was opened";
}

TEST_F(HttpClientTest, ANewConnectionResumesTheTlsSessionOfAnEarlierOne) {
  // Two clients keep two connections; the second handshake resumes the first one's session.
  http::HttpClient first = client();
  http::HttpClient second = client();
  ASSERT_TRUE(first.get(server_->url("/peer")).ok());
  ASSERT_TRUE(second.get(server_->url("/peer")).ok());
  auto seen = peers();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].port, seen[1].port);
  // The requests ran one after the other, so the first entry belongs to the first client. Its
  // server was started for this test and had issued no session yet, so only the second connection
  // can resume one.
  EXPECT_FALSE(seen[0].resumed);
  EXPECT_TRUE(seen[1].resumed);
}

TEST_F(HttpClientTest, ServerFromAnotherCaOnTheSamePortIsRefusedDespiteTheEarlierSession) {
  auto reply = [](const char* who) {
    return [who](const httplib::Request&, httplib::Response& res) { res.set_content(who, "text/plain"); };
  };
  // A separate server, because this test has to stop it midway and give its port to another one.
  HttpsTestServer good(pki_.server_cert, pki_.server_key);
  good.routes().Get("/peer", reply("good"));
  good.routes().set_keep_alive_timeout(1);  // its stop waits this long for the client's idle connection
  good.start();
  const std::string url = good.url("/peer");
  http::HttpClient c = client();
  ASSERT_EQ(c.get(url).body, "good");
  ASSERT_EQ(client().get(url).body, "good");  // the session is cached, and c keeps its connection
  const int port = good.port();
  good.stop();

  // Uses httplib's server directly to bind a chosen port. Host and port stay as they were, so
  // anything the client remembers for this address still seems to apply; only the certificate's CA
  // has changed.
  httplib::SSLServer other(other_pki_.server_cert.c_str(), other_pki_.server_key.c_str());
  other.Get("/peer", reply("other"));
  ASSERT_TRUE(other.bind_to_port("127.0.0.1", port));
  // listen_after_bind blocks until stop, so it needs its own thread. The wait below makes sure the
  // server is running before the requests, and before stop is called.
  std::thread serving([&] { other.listen_after_bind(); });
  while (!other.is_running()) std::this_thread::yield();
  TempDir tmp("plimora-http-dl");
  // Three ways in: a client that had a connection to the old server, a download through that same
  // client, and a new client that could find the cached session.
  auto kept = c.get(url);
  auto file = c.get_to_file(url, tmp.file("x"));
  auto fresh = client().get(url);
  other.stop();
  // The thread must be joined before it goes out of scope, since destroying a joinable std::thread
  // ends the program.
  serving.join();

  // A status or the body "other" would mean that the request had got through to the second server.
  for (const auto* r : {&kept, &file, &fresh}) {
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(r->status, 0);
    EXPECT_TRUE(r->body.empty());
    EXPECT_NE(r->error.find("certificate"), std::string::npos) << r->error;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.file("x")));
}

TEST_F(HttpClientTest, DownloaderReportsStatusBodyAndErrors) {
  HttpsDownloader d(client());
  auto ok = d.get(server_->url("/json/x.json"), 5);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"lines\":[]}");

  // The downloader follows redirects by itself, whereas the client's get needs follow_redirects.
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

  // Picture after picture on the one connection of the downloader's client.
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    auto picture = d.get_to_file(server_->url("/peer"), tmp.file(name), 5, 8192);
    EXPECT_TRUE(picture.ok) << picture.error;
    EXPECT_EQ(read_all(tmp.file(name)), "GET||");
  }
  auto seen = peers();
  // Only the three pictures go to /peer, so the earlier downloads of this test add no entries
  // here.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].port, seen[0].port);
  EXPECT_EQ(seen[2].port, seen[0].port);

  HttpsDownloader strict{http::HttpClient(other_pki_.ca_cert)};
  auto refused = strict.get(server_->url("/json/x.json"), 5);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
}

}  // namespace
