#include "backend/server/grants.h"

#include "backend/server/schema.h"
#include "backend/server/sessions.h"

namespace plimora::backend {

std::string issue_grant(Connection& c, const std::string& purpose, const std::string& email) {
  std::string grant = random_hex_token(32);
  long long now = unix_now();
  const std::string table = std::string("`") + kGrantTable + "`";
  c.execute("DELETE FROM " + table + " WHERE `expires` < ?", {now});
  c.execute("INSERT INTO " + table + " (`grant_hash`, `purpose`, `email`, `expires`) VALUES (?, ?, ?, ?)",
            {sha256_hex(grant), purpose, email, now + kGrantSeconds});
  return grant;
}

bool consume_grant(Connection& c, const std::string& grant, const std::string& purpose, const std::string& email) {
  if (!looks_like_token(grant)) return false;
  std::string lower = grant;
  for (auto& ch : lower)
    if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
  auto r = c.execute("DELETE FROM `" + std::string(kGrantTable) +
                         "` WHERE `grant_hash` = ? AND `purpose` = ? AND `email` = ? AND `expires` > ?",
                     {sha256_hex(lower), purpose, email, unix_now()});
  return r.affected_rows == 1;
}

}  // namespace plimora::backend
