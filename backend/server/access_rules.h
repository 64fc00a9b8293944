// Who may run each allowed statement. Without a session only the statements that a signed-out
// client needs run: notices, the version row, availability checks, sign-in, automatic sign-in,
// the sign-up insert (with a grant), the recovery look-ups and the connection check. Every other
// statement needs a live session, and a statement on the member, job or alert table reaches only
// the session's own rows: the gateway adds the owner condition with the session's values.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backend/server/statement_plan.h"

namespace plimora::backend {

struct AccessRule {
  bool needs_session = true;
  bool issues_sessions = false;
  bool real_password_only = false;
  bool ends_session = false;
  SpecialStatement special = SpecialStatement::None;
  // Conditions added (or, for inserts, parameters checked), by column.
  std::vector<std::pair<std::string, OwnerValue>> owner_columns;
};

// The rule of one statement (collapsed text) with its plan as written.
AccessRule access_rule(const std::string& text, const StatementPlan& plan);

// The plan that runs: the statement's plan with the owner conditions added and the rule applied.
// Throws UnsupportedStatement for an insert into an owned table without its owner columns.
StatementPlan plan_with_access(const std::string& text, const KeyColumnLookup& key_of);

}  // namespace plimora::backend
