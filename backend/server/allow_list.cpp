#include "backend/server/allow_list.h"

#include "backend/server/access_rules.h"

#include "backend/server/statement_text.h"
#include "service/statements.h"


namespace plimora::backend {

const std::vector<std::string>& client_statements() { return plimora::sql::all_statements(); }

AllowList::AllowList(const std::vector<std::string>& statements, const KeyColumnLookup& key_of) {
  for (const auto& s : statements) {
    std::string text = collapse_whitespace(s);
    StatementPlan plan = plan_with_access(text, key_of);
    plans_.emplace(std::move(text), std::move(plan));
  }
}

const StatementPlan* AllowList::find(const std::string& sql) const {
  auto it = plans_.find(collapse_whitespace(sql));
  return it == plans_.end() ? nullptr : &it->second;
}

}  // namespace plimora::backend
