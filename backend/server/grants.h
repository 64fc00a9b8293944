// One-time grants: a correct mailed code earns a grant (a random token, 10 minutes, one use) for
// one purpose ("signup" or "recovery") and one mail address. Only its SHA-256 is stored.
#pragma once

#include <string>

#include "backend/server/database.h"

namespace plimora::backend {

inline constexpr long long kGrantSeconds = 600;

// Stores a new grant; returns its token. Throws DatabaseError.
std::string issue_grant(Connection& c, const std::string& purpose, const std::string& email);
// Uses the grant up when it is live and made for this purpose and address; false otherwise.
// Inside a transaction a rollback gives it back. Throws DatabaseError.
bool consume_grant(Connection& c, const std::string& grant, const std::string& purpose, const std::string& email);

}  // namespace plimora::backend
