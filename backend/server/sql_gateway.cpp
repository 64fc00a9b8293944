#include "backend/server/sql_gateway.h"

#include <sodium.h>

#include <algorithm>

#include "backend/server/password_hash.h"
#include "backend/server/server_log.h"
#include "backend/server/statement_text.h"

namespace plimora::backend {

using nlohmann::json;
using nlohmann::ordered_json;

bool same_secret(const std::string& given, const std::string& expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  return sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

namespace {

std::string as_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

bool is_empty_value(const json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

}  // namespace

StatementResult run_statement(Connection& c, const StatementPlan& plan, std::vector<json> params) {
  // An empty machine address is no machine: it must not pick every account without one.
  for (size_t i : plan.machine_params) {
    if (is_empty_value(params.at(i))) {
      StatementResult none;
      none.has_rows = plan.kind == StatementKind::Select;
      return none;
    }
  }
  for (size_t i : plan.hashed_params) params.at(i) = hash_password(as_text(params.at(i)));

  if (!plan.password_param) return c.execute(plan.text, params);

  size_t pw_index = *plan.password_param;
  const std::string given = as_text(params.at(pw_index));
  if (plan.kind == StatementKind::Select) {
    std::vector<json> bound;
    for (size_t i = 0; i < params.size(); ++i)
      if (i != pw_index) bound.push_back(params[i]);
    StatementResult r = c.execute(plan.text, bound);
    std::vector<Row> kept;
    for (auto& row : r.rows) {
      auto it = row.find(kPasswordCheckColumn);
      bool ok = it != row.end() && it->is_string() && password_matches(given, it->get<std::string>());
      if (!ok) continue;
      row.erase(kPasswordCheckColumn);
      kept.push_back(std::move(row));
    }
    r.rows = std::move(kept);
    return r;
  }

  // Update or delete: find the rows whose hash verifies (no lock held while hashing), then
  // change each by its key and unchanged hash.
  std::vector<json> candidate_params;
  for (size_t i : plan.candidate_params) candidate_params.push_back(params.at(i));
  StatementResult found = c.execute(plan.candidates_text, candidate_params);
  StatementResult total;
  for (const auto& row : found.rows) {
    const auto& stored = row.at("pw");
    if (!stored.is_string() || !password_matches(given, stored.get<std::string>())) continue;
    std::vector<json> keyed = params;
    keyed[pw_index] = row.at(plan.key_column);
    keyed.insert(keyed.begin() + static_cast<long>(pw_index) + 1, stored);
    StatementResult r = c.execute(plan.keyed_text, keyed);
    total.affected_rows += r.affected_rows;
  }
  return total;
}

ordered_json result_json(const StatementResult& r) {
  if (r.has_rows) {
    ordered_json rows = ordered_json::array();
    for (const auto& row : r.rows) rows.push_back(row);
    return rows;
  }
  return ordered_json{{"affected_rows", r.affected_rows}, {"insert_id", r.insert_id}};
}

HttpAnswer SqlGateway::handle(const std::string& body) const {
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return json_answer(400, {{"error", "request must be a JSON object"}});

  auto key = request.find("key");
  if (key == request.end() || !key->is_string() || !same_secret(key->get<std::string>(), key_))
    return json_answer(401, {{"error", "unauthorized"}});

  auto sql = request.find("sql");
  if (sql == request.end() || !sql->is_string()) return json_answer(400, {{"error", "sql must be text"}});
  std::vector<json> params;
  auto p = request.find("params");
  if (p != request.end() && !p->is_null()) {
    if (!p->is_array()) return json_answer(400, {{"error", "params must be a list or null"}});
    for (const auto& v : *p) {
      if (v.is_object() || v.is_array()) return json_answer(400, {{"error", "parameters must be text, numbers or null"}});
      params.push_back(v);
    }
  }

  const StatementPlan* plan = allowed_.find(sql->get<std::string>());
  if (!plan) {
    log_line("gateway: refused statement not on the allow-list");
    return json_answer(403, {{"error", "statement not allowed"}});
  }
  if (params.size() != plan->placeholder_count)
    return json_answer(400, {{"error", "the statement takes " + std::to_string(plan->placeholder_count) + " parameters"}});

  try {
    auto lease = pool_.acquire();
    return json_answer(200, result_json(run_statement(*lease, *plan, std::move(params))));
  } catch (const std::exception& e) {
    log_line(std::string("gateway: statement failed: ") + e.what());
    return json_answer(500, {{"error", "database error"}});
  }
}

}  // namespace plimora::backend
