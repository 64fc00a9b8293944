// Load and fault figures of the SQL gateway, through mysqll against the real plimora-backend
// (SQLite, WAL mode) on loopback:
//   1. N concurrent clients for S seconds: requests per second, p50/p99 latency, errors;
//   2. M inserts from T threads, then every row looked up;
//   1b. the same run with attackers beside it: slow clients from another address (TLS, then one
//      header byte every 4 s, reconnecting when cut off), a third address holding as many
//      connections as it can, and a stream of wrong-password sign-ins;
//   3. a write run during which the back end is killed (SIGKILL) and restarted: every insert
//      that was answered must be in the database afterwards.
// Usage: plimora-gateway-bench [--clients 64] [--seconds 30] [--slow-clients 32] [--guessers 4]
//                              [--flood 400] [--per-address 128] [--threads 32] [--inserts 10000] [--insert-threads 32]
//                              [--crash-writers 16] [--crash-inserts 4000] [--backend PATH]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/gateway_client.h"
#include "service/records.h"
#include "service/service_settings.h"
#include "service/statements.h"
#include "tests/service/support/backend_process.h"
#include "tests/service/support/temp_dir.h"
#include "tests/support/test_account.h"

using namespace plimora;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int clients = 64;
  int seconds = 30;
  int inserts = 10000;
  int insert_threads = 32;
  int crash_writers = 16;
  int crash_inserts = 4000;
  int slow_clients = 32;
  int guessers = 4;
  int flood = 400;         // connections one address tries to hold
  int per_address = 128;   // the back end's cap; the bench's clients all come from 127.0.0.1
  int threads = 32;
  std::string backend;
};

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

// Members of the bench by name: member number, signed in once.
std::map<std::string, testing::TestAccount> g_members;
std::string g_config;

// Signs in as the member (made on first use); every following mysqll runs as that member.
long long use_member(const std::string& user) {
  auto it = g_members.find(user);
  if (it == g_members.end()) {
    const auto& s = *service_settings();
    it = g_members.emplace(user, testing::make_test_account(g_config, {s.gateway_url, s.gateway_key, s.ca_file, 10}, user)).first;
  }
  set_session_token(it->second.token);
  return it->second.member_number;
}

SqlParams job_params(const std::string& user, const std::string& pdfid) {
  return {user, g_members.at(user).member_number, pdfid, 2, pdfid + ".pdf", "2025-03-14", 4, "/bench/" + pdfid + ".pdf",
          "25-11-18-1"};
}

std::set<std::string> pdfids_of(const std::string& db_path, const std::string& user) {
  std::set<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT pdfid FROM \"태그Plimora작업목록\" WHERE id=?", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

std::string journal_mode(const std::string& db_path) {
  sqlite3* db = nullptr;
  std::string mode = "?";
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return mode;
}

// A TCP connection from `source` (a loopback address) to the back end.
int connect_from(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source, &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Attackers beside a load run: slow clients that hold a connection each, one address opening
// as many connections as it can, and password guessing.
class Attackers {
 public:
  Attackers(const Options& o, int port, const std::string& ca_file) {
    for (int i = 0; i < o.slow_clients; ++i) threads_.emplace_back([this, port] { slow_client(port); });
    if (o.flood > 0) threads_.emplace_back([this, port, n = o.flood] { flood(port, n); });
    const auto& s = *service_settings();
    for (int i = 0; i < o.guessers; ++i)
      threads_.emplace_back([this, s, ca_file, i] {
        GatewayEndpoint e{s.gateway_url, s.gateway_key, ca_file, 10};
        for (long n = 0; !stop_; ++n) {
          auto a = mysqll_at(e, sql::kMemberByLogin, {"bench-victim", "guess-" + std::to_string(i) + "-" + std::to_string(n)}, {});
          ++(a ? wrong_ : refused_);
        }
      });
  }
  ~Attackers() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::string summary() const {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "slow connections made %ld (cut off by the back end %ld); flood connections held at most %ld, "
                  "refused %ld; guesses answered %ld, refused %ld",
                  connections_.load(), dropped_.load(), flood_peak_.load(), flood_refused_.load(), wrong_.load(), refused_.load());
    return buf;
  }

 private:
  // From 127.0.0.2: TLS, then a request head one byte every 4 s; a new connection when cut off.
  void slow_client(int port) {
    static const std::string head = "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Padding: ";
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    while (!stop_) {
      int fd = connect_from("127.0.0.2", port);
      SSL* ssl = SSL_new(ctx);
      bool ok = fd >= 0 && SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1;
      if (ok) ++connections_;
      for (size_t i = 0; ok && !stop_; ++i) {
        char c = i < head.size() ? head[i] : 'x';
        if (SSL_write(ssl, &c, 1) != 1) {
          ++dropped_;
          break;
        }
        for (int w = 0; w < 40 && !stop_; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      SSL_free(ssl);
      if (fd >= 0) ::close(fd);
      if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    SSL_CTX_free(ctx);
  }

  // From 127.0.0.3: keeps up to `n` connections open (TLS done, nothing sent), opening a new one
  // whenever the back end ends one or refuses it.
  void flood(int port, int n) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);  // nothing to read after the handshake
    std::vector<std::pair<int, SSL*>> open;
    // Drops the connections the back end has ended; waits up to `ms` for one to end.
    auto prune = [&](int ms) {
      std::vector<pollfd> p;
      for (auto& [fd, ssl] : open) p.push_back({fd, POLLIN, 0});
      if (::poll(p.data(), p.size(), ms) <= 0) return;
      for (size_t i = p.size(); i-- > 0;)
        if (p[i].revents) {
          SSL_free(open[i].second);
          ::close(open[i].first);
          open.erase(open.begin() + static_cast<long>(i));
        }
    };
    while (!stop_) {
      prune(0);
      if (static_cast<int>(open.size()) >= n) {
        prune(200);
        continue;
      }
      int fd = connect_from("127.0.0.3", port);
      SSL* ssl = SSL_new(ctx);
      if (fd >= 0 && SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1) {
        open.emplace_back(fd, ssl);
        flood_peak_ = std::max<long>(flood_peak_, static_cast<long>(open.size()));
        continue;
      }
      ++flood_refused_;
      SSL_free(ssl);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& [fd, ssl] : open) {
      SSL_free(ssl);
      ::close(fd);
    }
    SSL_CTX_free(ctx);
  }

  std::atomic<bool> stop_{false};
  std::atomic<long> connections_{0}, dropped_{0}, wrong_{0}, refused_{0}, flood_peak_{0}, flood_refused_{0};
  std::vector<std::thread> threads_;
};

void load_run(const Options& o, Attackers* attackers = nullptr) {
  // A user with a page of jobs, so the list query returns real rows.
  const long long reader = use_member("bench-reader");
  static bool filled = false;
  if (!filled)
    for (int i = 0; i < 15; ++i) mysqll(sql::kInsertJobNormal, job_params("bench-reader", "read-" + std::to_string(i)));
  filled = true;
  std::atomic<bool> stop{false};
  std::atomic<long> errors{0};
  std::vector<std::vector<double>> latencies(static_cast<size_t>(o.clients));
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < o.clients; ++c)
    threads.emplace_back([&, c] {
      auto& mine = latencies[static_cast<size_t>(c)];
      for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) {
        auto t = Clock::now();
        std::optional<GatewayAnswer> a;
        switch (n % 3) {
          case 0: a = mysqll(sql::kGatewayCheck); break;
          case 1: a = mysqll(sql::kJobPageNormal, {"bench-reader", reader, 0}); break;
          default: a = mysqll(sql::kPendingJobs, {"bench-reader", reader}); break;
        }
        mine.push_back(ms_since(t));
        if (!a || !a->is_array() || (n % 3 == 1 && a->size() != 15)) ++errors;
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  stop = true;
  for (auto& t : threads) t.join();
  double seconds = ms_since(start) / 1000;
  std::vector<double> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  std::printf("load%s: %d clients, %.1f s: %zu requests, %.0f requests/s, p50 %.2f ms, p99 %.2f ms, errors %ld\n",
              attackers ? " with attackers" : "", o.clients, seconds, all.size(), static_cast<double>(all.size()) / seconds,
              percentile(all, 0.50), percentile(all, 0.99), errors.load());
  if (attackers) {
    attackers->stop();
    std::printf("  attackers: %d slow clients, %d flood connections, %d guessers: %s\n", o.slow_clients, o.flood, o.guessers,
                attackers->summary().c_str());
  }
}

void insert_run(const Options& o, test_support::BackendProcess& backend) {
  std::atomic<int> next{0};
  std::atomic<long> errors{0};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int t = 0; t < o.insert_threads; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < o.inserts; i = next++)
        if (!mysqll(sql::kInsertJobNormal, job_params("bench-writer", "ins-" + std::to_string(i)))) ++errors;
    });
  for (auto& t : threads) t.join();
  double seconds = ms_since(start) / 1000;
  auto counted = mysqll(sql::kJobCount, {"bench-writer", g_members.at("bench-writer").member_number});
  long long through_gateway = counted && !counted->empty() ? row_integer((*counted)[0], "c").value_or(-1) : -1;
  auto present = pdfids_of(backend.database_path(), "bench-writer");
  int missing = 0;
  for (int i = 0; i < o.inserts; ++i) missing += present.count("ins-" + std::to_string(i)) ? 0 : 1;
  std::printf("inserts: %d from %d threads in %.1f s (%.0f/s), errors %ld, rows counted %lld, missing %d\n", o.inserts,
              o.insert_threads, seconds, o.inserts / seconds, errors.load(), through_gateway, missing);
}

void crash_run(const Options& o, test_support::BackendProcess& backend) {
  std::mutex m;
  std::vector<std::string> answered;
  std::atomic<int> next{0};
  std::atomic<int> acknowledged{0};
  std::atomic<long> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < o.crash_writers; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < o.crash_inserts; i = next++) {
        std::string id = "crash-" + std::to_string(i);
        if (mysqll(sql::kInsertJobNormal, job_params("bench-crash", id))) {
          std::lock_guard<std::mutex> lock(m);
          answered.push_back(id);
          ++acknowledged;
        } else {
          ++failed;
        }
      }
    });
  // Kill the server hard once a third of the run is acknowledged, then bring it back.
  while (acknowledged.load() < o.crash_inserts / 3 && next.load() < o.crash_inserts)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int at_kill = acknowledged.load();
  auto down = Clock::now();
  backend.stop(true);
  backend.restart();
  double outage_ms = ms_since(down);
  for (auto& t : threads) t.join();
  backend.stop();
  auto present = pdfids_of(backend.database_path(), "bench-crash");
  size_t lost = 0;
  for (const auto& id : answered) lost += present.count(id) ? 0 : 1;
  std::printf(
      "crash: %d writers, killed after %d answered inserts, back after %.0f ms; answered %d, failed %ld, "
      "rows present %zu, answered rows lost %zu (journal %s)\n",
      o.crash_writers, at_kill, outage_ms, acknowledged.load(), failed.load(), present.size(), lost,
      journal_mode(backend.database_path()).c_str());
  backend.restart();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.backend = std::string(PLIMORA_BIN_DIR) + "/plimora-backend";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    int v = std::atoi(argv[i + 1]);
    if (a == "--clients") o.clients = v;
    else if (a == "--seconds") o.seconds = v;
    else if (a == "--inserts") o.inserts = v;
    else if (a == "--insert-threads") o.insert_threads = v;
    else if (a == "--crash-writers") o.crash_writers = v;
    else if (a == "--crash-inserts") o.crash_inserts = v;
    else if (a == "--slow-clients") o.slow_clients = v;
    else if (a == "--guessers") o.guessers = v;
    else if (a == "--threads") o.threads = v;
    else if (a == "--flood") o.flood = v;
    else if (a == "--per-address") o.per_address = v;
    else if (a == "--backend") o.backend = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  try {
    test_support::TempDir dir("plimora-gateway-bench");
    test_support::BackendOptions b;
    b.program = o.backend;
    b.work_dir = dir.path();
    b.pki = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, dir.file("pki"));
    b.gateway_key = "bench-key";
    b.threads = o.threads;
    b.extra = {{"max_connections_per_address", o.per_address}};
    test_support::BackendProcess backend(b);
    ServiceSettings s;
    s.gateway_url = backend.gateway_url();
    s.gateway_key = b.gateway_key;
    s.ca_file = b.pki.ca_bundle;
    set_service_settings(s);
    std::printf("back end: %s, SQLite at %s\n", backend.base_url().c_str(), backend.database_path().c_str());
    std::fflush(stdout);
    g_config = dir.file("backend.json");
    // Every member signs in before the guessing starts: the guesses come from this address too.
    use_member("bench-writer");
    use_member("bench-crash");
    testing::create_member(g_config, "bench-victim", "bench-victim@plimora.test", "victim-password-1");
    load_run(o);
    std::fflush(stdout);
    {
      Attackers attackers(o, backend.port(), b.pki.ca_bundle);
      load_run(o, &attackers);
    }
    std::fflush(stdout);
    use_member("bench-writer");
    insert_run(o, backend);
    std::fflush(stdout);
    use_member("bench-crash");
    crash_run(o, backend);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plimora-gateway-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
