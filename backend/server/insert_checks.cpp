#include "backend/server/insert_checks.h"

#include <algorithm>

#include "backend/server/password_hash.h"
#include "backend/server/schema.h"

namespace plimora::backend {

using nlohmann::json;

namespace {

// Columns that name a row or its owner: an empty value makes a row nobody can address.
bool must_not_be_empty(const std::string& column) {
  static const char* const names[] = {"id", "pw", "email", "pdfid"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return column == n; });
}

bool whole_number(const json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_string()) return false;
  const auto& t = v.get_ref<const std::string&>();
  size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
  return t.size() > start && t.size() <= 18 && t.find_first_not_of("0123456789", start) == std::string::npos;
}

}  // namespace

std::optional<std::string> insert_value_problem(const StatementPlan& plan, const std::vector<json>& params) {
  if (plan.kind != StatementKind::Insert) return std::nullopt;
  for (const auto& [column, index] : plan.insert_params) {
    if (index >= params.size()) return column + " is required";
    const json& v = params[index];
    if (v.is_null()) return column + " is required";
    ColumnShape shape = column_shape(plan.table, column);
    if (shape.integer) {
      if (!whole_number(v)) return column + " must be a whole number";
      continue;
    }
    if (!v.is_string() && !v.is_number()) return column + " must be text";
    const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    if (text.empty() && must_not_be_empty(column)) return column + " is required";
    if (shape.max_chars > 0 && character_count(text) > shape.max_chars) return column + " is too long";
  }
  return std::nullopt;
}

}  // namespace plimora::backend
