// Whole gateway requests against a fresh SQLite database with one member and one session:
// the key reader, the JSON checks, the allow-list, insert value checks and the statements.
// The key is always right (so the rest is reached) unless the input brings its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/server/allow_list.h"
#include "backend/server/schema.h"
#include "backend/server/sessions.h"
#include "backend/server/sql_gateway.h"
#include "backend/server/sqlite_database.h"
#include "core/version.h"
#include "service/statements.h"

using namespace plimora;
using namespace plimora::backend;

namespace {

struct World {
  std::string dir;
  std::unique_ptr<ConnectionPool> pool;
  std::unique_ptr<AllowList> allowed;
  std::unique_ptr<SqlGateway> gateway;
  std::string token;
};

World& world() {
  static World w = [] {
    World w;
    char pattern[] = "/tmp/plimora-fuzz-gateway-XXXXXX";
    w.dir = mkdtemp(pattern);
    const std::string path = w.dir + "/g.db";
    w.pool = std::make_unique<ConnectionPool>([path] { return open_sqlite(path); }, 1);
    auto lease = w.pool->acquire();
    create_schema(*lease, kVersion);
    lease->execute("INSERT INTO `태그Plimora회원` (`id`, `pw`, `email`) VALUES ('fuzz', '', 'fuzz@plimora.test')", {});
    w.token = issue_session(*lease, 1, 1000000000);
    w.allowed = std::make_unique<AllowList>(client_statements(), key_column_of);
    LimitsConfig limits;
    limits.failed_signins_per_account = 0;
    limits.failed_signins_per_client = 0;
    w.gateway = std::make_unique<SqlGateway>("k", *w.allowed, *w.pool, limits);
    return w;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  World& w = world();
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte picks: the body as it stands, or as {"sql": one of the allowed statements,
  // "params": the body's JSON, "key", "session"} so that statements run with odd values.
  if (data[0] & 1) {
    const auto& statements = client_statements();
    nlohmann::json params = nlohmann::json::parse(body, nullptr, false);
    nlohmann::json request = {{"sql", statements[(data[0] >> 1) % statements.size()]}, {"key", "k"}};
    if (!params.is_discarded()) request["params"] = params;
    if (data[0] & 0x80) request["session"] = w.token;
    body = request.dump();
  }
  HttpAnswer a = w.gateway->handle(body, "127.0.0.1");
  if (a.status < 200 || a.status > 599 || a.body.empty()) __builtin_trap();
  if (a.status == 500) {  // a database failure on a request that passed every check
    std::fprintf(stderr, "request %s\nanswer %d %s\n", body.c_str(), a.status, a.body.c_str());
    __builtin_trap();
  }
  return 0;
}
