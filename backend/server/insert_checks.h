// Values of the client's inserts, checked before they reach the database: every column given as
// a parameter gets a value of its column's type, within the column's length.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/server/statement_plan.h"

namespace plimora::backend {

// What is wrong with the insert's values ("id is required", "단 must be a whole number", ...),
// or nothing. Statements other than inserts have nothing wrong here.
std::optional<std::string> insert_value_problem(const StatementPlan& plan, const std::vector<nlohmann::json>& params);

}  // namespace plimora::backend
