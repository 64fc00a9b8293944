// The SQL gateway: POST {"sql", "params", "key"}; runs allowed statements with bound parameters.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/server/allow_list.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"

namespace plimora::backend {

// Runs one planned statement: hashes stored passwords, checks password conditions against
// the stored hashes, answers rows without the check column. Throws DatabaseError.
StatementResult run_statement(Connection& c, const StatementPlan& plan, std::vector<nlohmann::json> params);

// The answer body for a result: the list of rows for a query, else affected_rows / insert_id.
nlohmann::ordered_json result_json(const StatementResult& r);

class SqlGateway {
 public:
  SqlGateway(std::string key, const AllowList& allowed, ConnectionPool& pool)
      : key_(std::move(key)), allowed_(allowed), pool_(pool) {}

  // 400 malformed request, 401 wrong or missing key, 403 statement not allowed (nothing run),
  // 500 database failure, 200 with the result.
  HttpAnswer handle(const std::string& body) const;

 private:
  std::string key_;
  const AllowList& allowed_;
  ConnectionPool& pool_;
};

}  // namespace plimora::backend
