// A running plimora-backend against clients that keep a connection by sending just often enough,
// many connections from one address, and clients behind a balancer that names them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "service/statements.h"
#include "tests/backend/backend_deployment.h"
#include "tests/support/test_account.h"

namespace plimora::backend_test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace sql = plimora::sql;

// One TCP connection from a chosen loopback address; bytes may go before TLS (a PROXY header).
class RawConnection {
 public:
  RawConnection(int port, const char* source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, source, &a.sin_addr);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ok_ = ok_ && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConnection() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  bool connected() const { return ok_; }
  bool send_plain(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
  // The server's certificate is not what these tests are about; it is not checked.
  bool start_tls() {
    ctx_ = SSL_CTX_new(TLS_client_method());
    ssl_ = SSL_new(ctx_);
    return SSL_set_fd(ssl_, fd_) == 1 && SSL_connect(ssl_) == 1;
  }
  bool send(const std::string& bytes) { return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size()); }
  // True once the server has answered or closed within `ms` (a TLS session ticket is neither).
  bool server_spoke(int ms) const {
    for (auto until = Clock::now() + std::chrono::milliseconds(ms);;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      if (!ssl_) return true;
      const int flags = ::fcntl(fd_, F_GETFL);
      ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
      char c;
      int n = SSL_peek(ssl_, &c, 1);
      int e = SSL_get_error(ssl_, n);
      ::fcntl(fd_, F_SETFL, flags);
      if (n > 0 || e != SSL_ERROR_WANT_READ) return true;
    }
  }
  // Everything until the server closes (at most 10 s).
  std::string read_all() {
    std::string out;
    char buf[4096];
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until && server_spoke(1000);) {
      int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

std::string gateway_request(const json& body, const std::string& extra_headers = "") {
  const std::string text = body.dump();
  return "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nConnection: close\r\n" + extra_headers +
         "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
}

// "200 rows" / "200 none" / "429" / "" from a whole HTTP answer.
std::string outcome(const std::string& answer) {
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0) return "";
  std::string status = answer.substr(9, 3);
  if (status != "200") return status;
  size_t body = answer.find("\r\n\r\n");
  auto rows = json::parse(answer.substr(body + 4), nullptr, false);
  return rows.is_array() && !rows.empty() ? "200 rows" : "200 none";
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SlowAndProxiedClients : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
  void start(const json& extra) { deployment_ = std::make_unique<Deployment>("sqlite", extra); }
  int port() { return deployment_->backend().port(); }
  // The gateway check over a fresh connection from `source`.
  bool fair_call_from(const char* source, int timeout_seconds = 10) {
    httplib::SSLClient c("127.0.0.1", port());
    c.set_ca_cert_path(deployment_->ca_file().c_str());
    c.enable_server_certificate_verification(true);
    c.set_interface(source);
    c.set_connection_timeout(timeout_seconds, 0);
    c.set_read_timeout(timeout_seconds, 0);
    auto r = c.Post(kGatewayPath, json{{"sql", sql::kGatewayCheck}, {"key", kGatewayKey}}.dump(), "application/json");
    return r && r->status == 200;
  }
  std::string sign_in(RawConnection& c, const std::string& id, const std::string& password, const std::string& headers = "") {
    if (!c.connected() || !c.start_tls() || !c.send(gateway_request({{"sql", sql::kMemberByLogin}, {"params", {id, password}}, {"key", kGatewayKey}}, headers)))
      return "";
    return outcome(c.read_all());
  }
  std::unique_ptr<Deployment> deployment_;
};

TEST_F(SlowAndProxiedClients, RequestsSentByTheDropAreCutOffAndTheWorkersServeOthers) {
  struct Case {
    const char* part;
    std::string complete;  // sent at once, then one byte at a time
  } cases[] = {
      {"request head", "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
      {"request body", "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    // Three workers in all, each taken by a client sending a byte every 300 ms (well inside the
    // 10 s read timeout), for two seconds.
    start({{"threads", 2}, {"max_connections", 3}, {"header_timeout_seconds", 2}, {"body_timeout_seconds", 2}});
    std::atomic<int> cut{0}, held{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 3; ++i)
      slow.emplace_back([&] {
        RawConnection conn(port(), "127.0.0.1");
        if (!conn.connected() || !conn.start_tls() || !conn.send(c.complete)) return;
        ++held;
        for (auto until = Clock::now() + std::chrono::seconds(12); Clock::now() < until;) {
          if (conn.server_spoke(300) || !conn.send("x")) {
            ++cut;
            return;
          }
        }
      });
    while (held < 3 && cut == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fair_call_from("127.0.0.1"));
    for (auto& t : slow) t.join();
    EXPECT_EQ(cut.load(), 3);
    const std::string log = deployment_->backend().log();
    EXPECT_EQ(count_of(log, std::string("cut off a connection from 127.0.0.1: the ") + c.part + " took longer than 2 s"), 3u) << log;
    EXPECT_TRUE(fair_call_from("127.0.0.1"));
    deployment_.reset();
  }
}

TEST_F(SlowAndProxiedClients, ABodyWithoutALengthIsRefusedBeforeItIsRead) {
  start(json::object());
  const char* const heads[] = {
      "POST /api/request_code.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n\r\n",
      "PUT /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
  };
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    RawConnection conn(port(), "127.0.0.1");
    ASSERT_TRUE(conn.connected() && conn.start_tls() && conn.send(head));
    // A body that never ends: the answer comes while it is still being sent.
    bool answered = false;
    for (int i = 0; i < 200 && !answered; ++i) {
      if (!conn.send(std::string(64u << 10, 'x'))) break;
      answered = conn.server_spoke(10);
    }
    EXPECT_TRUE(answered || conn.server_spoke(2000));
    const std::string answer = conn.read_all();
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 411"), 0) << answer.substr(0, 200);
    EXPECT_NE(answer.find("a request body must come with Content-Length"), std::string::npos);
  }
  EXPECT_TRUE(fair_call_from("127.0.0.1"));
}

TEST_F(SlowAndProxiedClients, ConnectionsFromOneAddressAreCapped) {
  start({{"max_connections_per_address", 3}});
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<RawConnection>(port(), "127.0.0.1"));
    ASSERT_TRUE(open.back()->connected() && open.back()->start_tls());
  }
  // The fourth from this address is closed before its handshake; another address is served.
  RawConnection fourth(port(), "127.0.0.1");
  ASSERT_TRUE(fourth.connected());
  EXPECT_FALSE(fourth.start_tls());
  EXPECT_TRUE(fair_call_from("127.0.0.2"));
  EXPECT_FALSE(fair_call_from("127.0.0.1", 3));
  // A connection that ends makes room again.
  open.pop_back();
  bool served = false;
  for (auto until = Clock::now() + std::chrono::seconds(5); !served && Clock::now() < until;) {
    served = fair_call_from("127.0.0.1", 3);
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served);
  const std::string log = deployment_->backend().log();
  EXPECT_NE(log.find("refused connections from 127.0.0.1: 3 are open from that address"), std::string::npos) << log;
  // Logged once for the burst, not once per connection.
  EXPECT_EQ(count_of(log, "refused connections from 127.0.0.1"), 1u);
}

TEST_F(SlowAndProxiedClients, ABalancerNamesTheClientInForwardedFor) {
  start({{"trusted_proxies", {"127.0.0.2"}}, {"limits", {{"failed_signins_per_account", 100}, {"failed_signins_per_client", 2}}}});
  testing::create_member(deployment_->dir() + "/backend.json", "alice", "alice@plimora.test", "right-password");
  auto via = [&](const char* source, const std::string& forwarded, const std::string& password) {
    RawConnection c(port(), source);
    return sign_in(c, "alice", password, forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n");
  };
  // Through the balancer each client has its own count.
  EXPECT_EQ(via("127.0.0.2", "203.0.113.7", "guess-1"), "200 none");
  EXPECT_EQ(via("127.0.0.2", "10.9.9.9, 203.0.113.7", "guess-2"), "200 none");
  EXPECT_EQ(via("127.0.0.2", "203.0.113.7", "right-password"), "429");
  EXPECT_EQ(via("127.0.0.2", "203.0.113.8", "right-password"), "200 rows");
  // A client that says "203.0.113.7" to the balancer is still counted where the balancer saw it.
  EXPECT_EQ(via("127.0.0.2", "203.0.113.7, 203.0.113.9", "right-password"), "200 rows");
  // From anyone else the header is not believed.
  EXPECT_EQ(via("127.0.0.1", "198.51.100.1", "guess-1"), "200 none");
  EXPECT_EQ(via("127.0.0.1", "198.51.100.2", "guess-2"), "200 none");
  EXPECT_EQ(via("127.0.0.1", "198.51.100.3", "right-password"), "429");
  const std::string log = deployment_->backend().log();
  EXPECT_NE(log.find("refused password check from 203.0.113.7:"), std::string::npos) << log;
  EXPECT_NE(log.find("refused password check from 127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("198.51.100."), std::string::npos) << log;
}

TEST_F(SlowAndProxiedClients, ABalancerNamesTheClientInAProxyHeader) {
  start({{"trusted_proxies", {"127.0.0.2"}}, {"proxy_protocol", true},
         {"limits", {{"failed_signins_per_account", 100}, {"failed_signins_per_client", 2}}}});
  testing::create_member(deployment_->dir() + "/backend.json", "alice", "alice@plimora.test", "right-password");
  auto v2_for = [](uint8_t last) {
    std::string h("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16);
    return h + std::string{'\xcb', '\x00', '\x71', static_cast<char>(last), '\x7f', '\x00', '\x00', '\x01', '\xc3', '\x50', '\x01', '\xbb'};
  };
  auto via = [&](const char* source, const std::string& header, const std::string& password) {
    RawConnection c(port(), source);
    if (!c.send_plain(header)) return std::string("not sent");
    return sign_in(c, "alice", password);
  };
  const std::string client_a = "PROXY TCP4 203.0.113.7 127.0.0.1 50000 443\r\n";
  EXPECT_EQ(via("127.0.0.2", client_a, "guess-1"), "200 none");
  EXPECT_EQ(via("127.0.0.2", v2_for(7), "guess-2"), "200 none");  // the same client in a binary header
  EXPECT_EQ(via("127.0.0.2", client_a, "right-password"), "429");
  EXPECT_EQ(via("127.0.0.2", "PROXY TCP4 203.0.113.8 127.0.0.1 50001 443\r\n", "right-password"), "200 rows");
  // The balancer's own health check names no client.
  EXPECT_EQ(via("127.0.0.2", "PROXY UNKNOWN\r\n", "right-password"), "200 rows");
  // Without a header from the balancer, or with one from anyone else: no request is served.
  EXPECT_EQ(via("127.0.0.2", "", "right-password"), "");
  EXPECT_EQ(via("127.0.0.2", "PROXY TCP4 203.0.113.8 127.0.0.1 50001\r\n", "right-password"), "");
  EXPECT_EQ(via("127.0.0.1", client_a, "right-password"), "");
  EXPECT_TRUE(fair_call_from("127.0.0.1"));
  const std::string log = deployment_->backend().log();
  EXPECT_NE(log.find("refused password check from 203.0.113.7:"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "closed a connection from 127.0.0.2: no valid PROXY header"), 2u) << log;
}

}  // namespace
}  // namespace plimora::backend_test
