// A running plimora-backend against clients that do not play fair: bodies without a length or
// longer than their route takes, connections that hold a worker and send nothing, and password
// guessing; the fair client beside them must still be answered.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <vector>

#include "service/gateway_client.h"
#include "service/http_client.h"
#include "service/statements.h"
#include "tests/backend/backend_deployment.h"
#include "tests/support/test_account.h"

namespace plimora::backend_test {
namespace {

using nlohmann::json;
namespace sql = plimora::sql;

class HostileClients : public ::testing::Test {
 protected:
  // The back end closes refused connections; a client writing on is not to die of SIGPIPE.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
  void start(const json& extra) {
    deployment_ = std::make_unique<Deployment>("sqlite", extra);
    endpoint_ = {deployment_->gateway_url(), kGatewayKey, deployment_->ca_file(), 5};
  }
  std::unique_ptr<httplib::SSLClient> raw_client() const {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", deployment_->backend().port());
    c->set_ca_cert_path(deployment_->ca_file().c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(10, 0);
    c->set_write_timeout(10, 0);
    return c;
  }
  bool fair_call_answered() const {
    auto r = mysqll_at(endpoint_, sql::kGatewayCheck, {}, {});
    return r && r->is_array() && r->size() == 1;
  }
  std::unique_ptr<Deployment> deployment_;
  GatewayEndpoint endpoint_;
};

// A body sent chunked in pieces of 64 KiB until `total` bytes; `sent` counts what went out.
httplib::Result post_chunked(httplib::SSLClient& c, const std::string& path, const std::string& head, size_t total, size_t& sent) {
  sent = 0;
  return c.Post(path.c_str(), [&, head](size_t, httplib::DataSink& sink) {
    if (sent >= total) {
      sink.done();
      return true;
    }
    std::string piece = sent == 0 ? head : std::string(64u << 10, ' ');
    sent += piece.size();
    return sink.write(piece.data(), piece.size());
  }, "application/json");
}

TEST_F(HostileClients, BodiesMustStateALengthThatFitsTheirRoute) {
  start(json::object());
  const std::string request = json{{"sql", sql::kGatewayCheck}, {"key", kGatewayKey}}.dump();
  http::HttpClient curl(deployment_->ca_file());
  auto small = curl.post_json(deployment_->gateway_url(), request, {10, {"Transfer-Encoding: chunked"}, false});
  EXPECT_EQ(small.status, 411);
  EXPECT_EQ(json::parse(small.body.empty() ? "{}" : small.body).value("error", ""), "a request body must come with Content-Length");
  size_t sent = 0;

  // 40 MB chunked: the back end stops reading long before the end.
  auto large = post_chunked(*raw_client(), kGatewayPath, "{\"pad\":\"", 40u << 20, sent);
  if (large) {
    EXPECT_EQ(large->status, 411);
  }
  EXPECT_LT(sent, 16u << 20);

  // Over the route's limit by Content-Length: refused before the body is parsed (no key here).
  const std::pair<std::string, size_t> too_long[] = {{kGatewayPath, (1u << 20) + 1}, {"/api/verify_code.php", (64u << 10) + 1},
                                                    {"/api/send_email_api.php", (16u << 20) + 1}};
  for (const auto& [path, size] : too_long) {
    auto r = curl.post_json(deployment_->url(path), std::string(size, ' '), {10, {}, false});
    EXPECT_EQ(r.status, 413) << path << " " << r.error;
  }
  auto fits = curl.post_json(deployment_->gateway_url(), request + std::string((1u << 20) - request.size(), ' '), {10, {}, false});
  EXPECT_EQ(fits.status, 200) << fits.error;
  EXPECT_TRUE(fair_call_answered());
  EXPECT_NE(deployment_->backend().log().find("refused a request body for /api/sql"), std::string::npos);
}

TEST_F(HostileClients, ConnectionsThatSendNothingDoNotTakeEveryWorker) {
  start({{"threads", 4}});
  std::vector<int> idle;
  for (int i = 0; i < 24; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(deployment_->backend().port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (i % 2) {
      ASSERT_EQ(::send(s, "\x16\x03", 2, 0), 2);  // half a TLS record, then nothing
    }
    idle.push_back(s);
  }
  // Each of them holds a worker until its read times out (10 s), longer than the fair client waits.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(fair_call_answered()) << i;
  for (int s : idle) ::close(s);
}

TEST_F(HostileClients, WrongPasswordsAreRefusedPerAccountAndPerAddressAndLogged) {
  start({{"limits", {{"failed_signins_per_account", 3}, {"failed_signins_per_client", 6}}}});
  const std::string config = deployment_->dir() + "/backend.json";
  for (const char* id : {"alice", "bob", "carol"}) testing::create_member(config, id, std::string(id) + "@plimora.test", "right-password");
  auto status = [&](const std::string& id, const std::string& pw) {
    auto r = raw_client()->Post(kGatewayPath, json{{"sql", sql::kMemberByLogin}, {"params", {id, pw}}, {"key", kGatewayKey}}.dump(),
                                "application/json");
    if (!r) return -1;
    if (r->status == 200) return json::parse(r->body).empty() ? 0 : 200;
    return r->status;
  };
  EXPECT_EQ(status("alice", "right-password"), 200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status("alice", "guess-" + std::to_string(i)), 0);
  EXPECT_EQ(status("alice", "guess-3"), 429);
  EXPECT_EQ(status("alice", "right-password"), 429);  // for the rest of the window, from this address
  EXPECT_EQ(status("bob", "right-password"), 200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status("bob", "guess-" + std::to_string(i)), 0);
  // Six wrong passwords from this address: every account is refused here now.
  EXPECT_EQ(status("carol", "right-password"), 429);
  const std::string log = deployment_->backend().log();
  size_t refusals = 0;
  for (size_t at = log.find("too many wrong passwords"); at != std::string::npos; at = log.find("too many wrong passwords", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 3u);
  EXPECT_EQ(log.find("right-password"), std::string::npos);
  EXPECT_EQ(log.find("guess-"), std::string::npos);
}

}  // namespace
}  // namespace plimora::backend_test
