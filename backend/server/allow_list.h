// The statements the gateway runs: exactly the texts the client sends, compared after
// collapsing white space.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "backend/server/statement_plan.h"

namespace plimora::backend {

// Every statement text the client issues (service/statements.h).
const std::vector<std::string>& client_statements();

class AllowList {
 public:
  // Plans every statement once; throws UnsupportedStatement when one cannot be run.
  AllowList(const std::vector<std::string>& statements, const KeyColumnLookup& key_of);
  // The plan of an allowed statement, or nullptr.
  const StatementPlan* find(const std::string& sql) const;
  size_t size() const { return plans_.size(); }

 private:
  std::unordered_map<std::string, StatementPlan> plans_;  // by collapsed text
};

}  // namespace plimora::backend
