// The SQL gateway: POST {"sql", "params", "key"}; runs allowed statements with bound parameters.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/server/allow_list.h"
#include "backend/server/config.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"

namespace plimora::backend {

// Decides a `pw`=? condition for one row: the given text against the row's stored hash and key.
using PasswordMatcher =
    std::function<bool(const std::string& given, const std::string& stored_hash, const nlohmann::json& row_key)>;

// The matcher of the gateway: the typed password verifies against the hash, or (when tokens are
// accepted) the text is a live session token of the row's member.
PasswordMatcher member_password_matcher(Connection& c, bool accept_tokens);

// Runs one planned statement: hashes stored passwords, checks password conditions (with
// `matches`, by default against the stored hashes only), answers rows without the check columns.
// Throws DatabaseError.
StatementResult run_statement(Connection& c, const StatementPlan& plan, std::vector<nlohmann::json> params,
                              const PasswordMatcher& matches = {});

// The answer body for a result: the list of rows for a query, else affected_rows / insert_id
// (the new row's key when `inserted` and a row was added, else 0).
nlohmann::ordered_json result_json(const StatementResult& r, bool inserted = false);

// Most parameters one request may bring.
inline constexpr size_t kMaxGatewayParams = 64;

class SqlGateway {
 public:
  SqlGateway(std::string key, const AllowList& allowed, ConnectionPool& pool, LimitsConfig limits = {})
      : key_(std::move(key)), allowed_(allowed), pool_(pool), limits_(limits) {}

  // 400 malformed request, 401 wrong or missing key (checked before the request is parsed into
  // values), 403 statement not allowed (nothing run), 429 too many failed sign-ins,
  // 500 database failure, 200 with the result.
  HttpAnswer handle(const std::string& body, const std::string& client_address = "") const;

 private:
  std::string key_;
  const AllowList& allowed_;
  ConnectionPool& pool_;
  LimitsConfig limits_;
};

}  // namespace plimora::backend
