// The gateway's statement text: tokenizer, white-space collapsing, planner and owner conditions.
// Every input either plans or is refused with StatementSyntaxError or UnsupportedStatement;
// nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backend/server/schema.h"
#include "backend/server/statement_plan.h"
#include "backend/server/statement_text.h"

using namespace plimora::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string sql(reinterpret_cast<const char*>(data), size);
  std::vector<Token> tokens;
  try {
    tokens = tokenize(sql);
  } catch (const StatementSyntaxError&) {
    return 0;
  }
  (void)count_placeholders(tokens);
  const std::string collapsed = collapse_whitespace(sql);
  try {
    StatementPlan plan = plan_statement(collapsed, key_column_of);
    // A plan's own texts tokenize again.
    (void)tokenize(plan.text);
    if (!plan.candidates_text.empty()) (void)tokenize(plan.candidates_text);
    if (!plan.keyed_text.empty()) (void)tokenize(plan.keyed_text);
    if (plan.password_param && *plan.password_param >= plan.placeholder_count) __builtin_trap();
    size_t at = 0;
    std::string owned = add_owner_conditions(collapsed, {"id", "회원고유번호"}, at);
    if (at > plan.placeholder_count) __builtin_trap();
    (void)tokenize(owned);
  } catch (const UnsupportedStatement&) {
  } catch (const StatementSyntaxError&) {
  }
  return 0;
}
