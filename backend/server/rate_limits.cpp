#include "backend/server/rate_limits.h"

#include "backend/server/schema.h"
#include "backend/server/sessions.h"

namespace plimora::backend {

bool take_request(Connection& c, const std::string& bucket, int limit, long long window_seconds) {
  const std::string table = std::string("`") + kRateTable + "`";
  long long now = unix_now();
  long long window = now - now % window_seconds;
  c.execute("DELETE FROM " + table + " WHERE `window_start` < ?", {window - window_seconds});
  const std::string key = bucket + "|" + std::to_string(window);
  c.execute(std::string(c.dialect() == Dialect::MariaDB ? "INSERT IGNORE" : "INSERT OR IGNORE") + " INTO " + table +
                " (`bucket`, `window_start`, `hits`) VALUES (?, ?, 0)",
            {key, window});
  // One statement decides, so concurrent requests on several back ends never pass the limit.
  auto r = c.execute("UPDATE " + table + " SET `hits` = `hits` + 1 WHERE `bucket` = ? AND `hits` < ?", {key, limit});
  return r.affected_rows == 1;
}

void give_back(Connection& c, const std::string& bucket, long long window_seconds) {
  long long now = unix_now();
  const std::string key = bucket + "|" + std::to_string(now - now % window_seconds);
  c.execute("UPDATE `" + std::string(kRateTable) + "` SET `hits` = `hits` - 1 WHERE `bucket` = ? AND `hits` > 0", {key});
}

long long window_left(long long window_seconds) {
  long long now = unix_now();
  return window_seconds - now % window_seconds;
}

}  // namespace plimora::backend
