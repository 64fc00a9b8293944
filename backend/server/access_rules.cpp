#include "backend/server/access_rules.h"

#include <algorithm>

#include "backend/server/schema.h"
#include "backend/server/statement_text.h"
#include "service/statements.h"

namespace plimora::backend {

namespace {

bool is(const std::string& text, const char* statement) { return text == collapse_whitespace(statement); }

}  // namespace

AccessRule access_rule(const std::string& text, const StatementPlan& plan) {
  namespace s = plimora::sql;
  AccessRule r;
  for (const char* open : {s::kNoticesAtStart, s::kNotices, s::kLatestVersion, s::kMemberIdById, s::kMemberEmailByEmail,
                           s::kMemberEmailByIdAndEmail, s::kMemberNumberByIdAndEmail, s::kGatewayCheck}) {
    if (is(text, open)) {
      r.needs_session = false;
      return r;
    }
  }
  if (is(text, s::kMemberByLogin) || is(text, s::kMemberByMac)) {
    r.needs_session = false;
    r.issues_sessions = true;
    return r;
  }
  if (is(text, s::kInsertMember)) {
    r.needs_session = false;
    r.special = SpecialStatement::SignUp;
    return r;
  }
  if (is(text, s::kSetPassword)) r.special = SpecialStatement::SetPassword;
  // The password change's look-up proves the current password itself.
  if (is(text, s::kMemberNumberByLoginAndEmail)) r.real_password_only = true;
  // Sign-out forgets the computer and ends the session.
  if (is(text, s::kClearMacByLogin)) r.ends_session = true;

  if (plan.table == kMemberTable) {
    r.owner_columns = {{"회원고유번호", OwnerValue::MemberNumber}};
  } else if (plan.table == kJobTable) {
    r.owner_columns = {{"id", OwnerValue::Id}, {"회원고유번호", OwnerValue::MemberNumber}};
  } else if (plan.table == kAlertTable) {
    r.owner_columns = {{"id", OwnerValue::Id}};
  }
  return r;
}

StatementPlan plan_with_access(const std::string& text, const KeyColumnLookup& key_of) {
  StatementPlan written = plan_statement(text, key_of);
  AccessRule rule = access_rule(text, written);
  StatementPlan plan = written;
  if (rule.needs_session && !rule.owner_columns.empty()) {
    if (written.kind == StatementKind::Insert) {
      for (const auto& [column, value] : rule.owner_columns) {
        const std::string& name = column;  // a structured binding cannot be captured in C++17
        auto it = std::find_if(written.insert_params.begin(), written.insert_params.end(),
                               [&](const auto& p) { return p.first == name; });
        if (it == written.insert_params.end())
          throw UnsupportedStatement("insert into " + written.table + " without a parameter for " + column);
        plan.owner_checks.emplace_back(it->second, value);
      }
    } else {
      std::vector<std::string> columns;
      for (const auto& c : rule.owner_columns) columns.push_back(c.first);
      size_t at = 0;
      plan = plan_statement(add_owner_conditions(text, columns, at), key_of);
      plan.owner_at = at;
      for (const auto& c : rule.owner_columns) plan.owner_values.push_back(c.second);
    }
  }
  plan.client_placeholders = written.placeholder_count;
  plan.needs_session = rule.needs_session;
  plan.issues_sessions = rule.issues_sessions;
  plan.real_password_only = rule.real_password_only;
  plan.ends_session = rule.ends_session;
  plan.special = rule.special;
  return plan;
}

}  // namespace plimora::backend
