#include "backend/server/statement_plan.h"

#include <algorithm>
#include <cctype>

#include "backend/server/statement_text.h"

namespace plimora::backend {

namespace {

bool is_word(const Token& t, const char* upper) { return t.kind == TokenKind::Word && t.value == upper; }
bool is_symbol(const Token& t, const char* s) { return t.kind == TokenKind::Symbol && t.value == s; }

bool names_column(const Token& t, const char* column) {
  if (t.kind == TokenKind::Identifier) return t.value == column;
  if (t.kind != TokenKind::Word) return false;
  std::string lower = t.text;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == column;
}

Token ident(const std::string& name) { return {TokenKind::Identifier, "`" + name + "`", name}; }
Token word(const char* w) { return {TokenKind::Word, w, w}; }
Token symbol(const char* s) { return {TokenKind::Symbol, s, s}; }
Token number(const char* n) { return {TokenKind::Number, n, n}; }
Token placeholder() { return {TokenKind::Placeholder, "?", "?"}; }

// Index of the first top-level word among `words` at or after `from`, or tokens.size().
size_t find_top_level(const std::vector<Token>& tokens, size_t from, std::initializer_list<const char*> words) {
  int depth = 0;
  for (size_t i = from; i < tokens.size(); ++i) {
    if (is_symbol(tokens[i], "(")) ++depth;
    if (is_symbol(tokens[i], ")")) --depth;
    if (depth != 0) continue;
    for (const char* w : words)
      if (is_word(tokens[i], w)) return i;
  }
  return tokens.size();
}

size_t placeholders_before(const std::vector<Token>& tokens, size_t end) {
  size_t n = 0;
  for (size_t i = 0; i < end; ++i)
    if (tokens[i].kind == TokenKind::Placeholder) ++n;
  return n;
}

// `column` = ? at i..i+2.
bool is_parameter_comparison(const std::vector<Token>& t, size_t i, const char* column) {
  return i + 2 < t.size() && names_column(t[i], column) && is_symbol(t[i + 1], "=") &&
         t[i + 2].kind == TokenKind::Placeholder;
}

std::string table_after(const std::vector<Token>& t, size_t i) {
  if (i >= t.size() || (t[i].kind != TokenKind::Identifier && t[i].kind != TokenKind::Word))
    throw UnsupportedStatement("table name expected");
  return t[i].kind == TokenKind::Identifier ? t[i].value : t[i].text;
}

void plan_insert(const std::vector<Token>& t, StatementPlan& plan) {
  size_t into = find_top_level(t, 0, {"INTO"});
  plan.table = table_after(t, into + 1);
  size_t i = into + 2;
  if (i >= t.size() || !is_symbol(t[i], "(")) {
    for (const auto& tok : t)
      if (names_column(tok, "pw")) throw UnsupportedStatement("password column outside a column list");
    return;
  }
  std::vector<std::string> columns;
  for (++i; i < t.size() && !is_symbol(t[i], ")"); ++i) {
    if (is_symbol(t[i], ",")) continue;
    columns.push_back(t[i].kind == TokenKind::Identifier ? t[i].value : t[i].text);
  }
  size_t values = i + 1;
  if (values >= t.size() || !(is_word(t[values], "VALUES") || is_word(t[values], "VALUE"))) {
    for (const auto& c : columns)
      if (c == "pw") throw UnsupportedStatement("password column without a value list");
    return;
  }
  size_t open = values + 1;
  if (open >= t.size() || !is_symbol(t[open], "(")) throw UnsupportedStatement("value list expected");
  // Split the first value list at top-level commas.
  std::vector<std::pair<size_t, size_t>> items;
  int depth = 0;
  size_t start = open + 1, j = open + 1;
  for (; j < t.size(); ++j) {
    if (is_symbol(t[j], "(")) ++depth;
    if (is_symbol(t[j], ")")) {
      if (depth == 0) break;
      --depth;
    }
    if (depth == 0 && is_symbol(t[j], ",")) {
      items.emplace_back(start, j);
      start = j + 1;
    }
  }
  items.emplace_back(start, j);
  if (j + 1 < t.size()) {
    for (const auto& c : columns)
      if (c == "pw") throw UnsupportedStatement("password column in a multi-row insert");
  }
  if (items.size() != columns.size()) throw UnsupportedStatement("column and value counts differ");
  for (size_t k = 0; k < columns.size(); ++k) {
    if (columns[k] != "pw") continue;
    auto [b, e] = items[k];
    if (e != b + 1 || t[b].kind != TokenKind::Placeholder)
      throw UnsupportedStatement("a password must be given as a parameter");
    plan.hashed_params.push_back(placeholders_before(t, b));
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    auto [b, e] = items[k];
    if (e == b + 1 && t[b].kind == TokenKind::Placeholder) plan.insert_params.emplace_back(columns[k], placeholders_before(t, b));
  }
}

void plan_update_set(const std::vector<Token>& t, size_t where, StatementPlan& plan) {
  size_t set = find_top_level(t, 0, {"SET"});
  if (set == t.size()) throw UnsupportedStatement("SET expected");
  for (size_t i = set + 1; i < where; ++i) {
    if (names_column(t[i], "mac") && i + 2 < where && is_symbol(t[i + 1], "=") && t[i + 2].kind == TokenKind::Placeholder)
      plan.device_params.push_back(placeholders_before(t, i + 2));
    if (!names_column(t[i], "pw")) continue;
    bool assignment = i + 1 < where && is_symbol(t[i + 1], "=") &&
                      (i == set + 1 || is_symbol(t[i - 1], ","));
    if (!assignment) throw UnsupportedStatement("password column used in an expression");
    bool plain = i + 2 < where && t[i + 2].kind == TokenKind::Placeholder &&
                 (i + 3 == where || is_symbol(t[i + 3], ","));
    if (!plain) throw UnsupportedStatement("a password must be given as a parameter");
    plan.hashed_params.push_back(placeholders_before(t, i + 2));
  }
}

}  // namespace

StatementPlan plan_statement(const std::string& sql, const KeyColumnLookup& key_of) {
  std::vector<Token> t = tokenize(sql);
  if (t.empty() || t[0].kind != TokenKind::Word) throw UnsupportedStatement("empty statement");
  StatementPlan plan;
  plan.placeholder_count = count_placeholders(t);
  plan.client_placeholders = plan.placeholder_count;
  const std::string& verb = t[0].value;
  if (verb == "SELECT") {
    plan.kind = StatementKind::Select;
    size_t from = find_top_level(t, 0, {"FROM"});
    if (from < t.size()) plan.table = table_after(t, from + 1);
  } else if (verb == "INSERT") {
    plan.kind = StatementKind::Insert;
    plan_insert(t, plan);
  } else if (verb == "UPDATE") {
    plan.kind = StatementKind::Update;
    plan.table = table_after(t, 1);
  } else if (verb == "DELETE") {
    plan.kind = StatementKind::Delete;
    plan.table = table_after(t, find_top_level(t, 0, {"FROM"}) + 1);
  } else {
    throw UnsupportedStatement("only SELECT, INSERT, UPDATE and DELETE are run");
  }

  for (size_t i = 0; i < t.size(); ++i) {
    if (!is_word(t[i], "LIMIT") && !is_word(t[i], "OFFSET")) continue;
    for (size_t j = i + 1; j < t.size() && (t[j].kind == TokenKind::Placeholder || is_symbol(t[j], ",") || t[j].kind == TokenKind::Number); ++j)
      if (t[j].kind == TokenKind::Placeholder) plan.count_params.push_back(placeholders_before(t, j));
  }

  size_t where = find_top_level(t, 0, {"WHERE"});
  size_t where_end = where == t.size() ? where : find_top_level(t, where + 1, {"ORDER", "GROUP", "LIMIT", "HAVING", "FOR"});
  if (plan.kind == StatementKind::Update) plan_update_set(t, where, plan);

  // Conditions on `pw` and `mac` inside WHERE.
  std::optional<size_t> pw_at;
  bool has_or = false;
  for (size_t i = where; i < where_end; ++i) {
    if (is_word(t[i], "OR") || is_word(t[i], "NOT") || is_symbol(t[i], "||")) has_or = true;
    if (is_parameter_comparison(t, i, "mac")) {
      plan.machine_params.push_back(placeholders_before(t, i + 2));
      plan.device_params.push_back(placeholders_before(t, i + 2));
    }
    if (!names_column(t[i], "pw")) continue;
    bool standalone = is_parameter_comparison(t, i, "pw") && (is_word(t[i - 1], "WHERE") || is_word(t[i - 1], "AND")) &&
                      (i + 3 == where_end || is_word(t[i + 3], "AND"));
    if (!standalone) throw UnsupportedStatement("password condition must be `pw`=? joined by AND");
    if (pw_at) throw UnsupportedStatement("more than one password condition");
    pw_at = i;
  }
  plan.text = collapse_whitespace(sql);
  if (!pw_at) return plan;
  if (has_or) throw UnsupportedStatement("password condition beside OR or NOT");
  if (plan.kind == StatementKind::Insert) throw UnsupportedStatement("password condition in an insert");
  if (where_end != t.size()) throw UnsupportedStatement("password condition with ORDER, GROUP or LIMIT");

  size_t i = *pw_at;
  plan.password_param = placeholders_before(t, i + 2);
  std::vector<Token> where_tokens;  // WHERE ... with the password condition as 1 = 1
  for (size_t k = where; k < where_end; ++k) {
    if (k == i) {
      where_tokens.insert(where_tokens.end(), {number("1"), symbol("="), number("1")});
      k += 2;
      continue;
    }
    where_tokens.push_back(t[k]);
  }

  if (plan.kind == StatementKind::Select) {
    size_t from = find_top_level(t, 0, {"FROM"});
    if (from > where) throw UnsupportedStatement("password condition without FROM");
    std::vector<Token> q(t.begin(), t.begin() + static_cast<long>(from));
    q.insert(q.end(), {symbol(","), ident("pw"), word("AS"), ident(kPasswordCheckColumn)});
    std::string key = key_of ? key_of(plan.table) : std::string();
    if (!key.empty()) q.insert(q.end(), {symbol(","), ident(key), word("AS"), ident(kKeyCheckColumn)});
    q.insert(q.end(), t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(where));
    q.insert(q.end(), where_tokens.begin(), where_tokens.end());
    plan.text = join_tokens(q);
    return plan;
  }

  plan.key_column = key_of ? key_of(plan.table) : std::string();
  if (plan.key_column.empty()) throw UnsupportedStatement("table without a key column: " + plan.table);
  std::vector<Token> c = {word("SELECT"), ident(plan.key_column), symbol(","), ident("pw"), word("FROM"), ident(plan.table)};
  c.insert(c.end(), where_tokens.begin(), where_tokens.end());
  plan.candidates_text = join_tokens(c);
  size_t first_where_param = placeholders_before(t, where);
  size_t end_where_param = placeholders_before(t, where_end);
  for (size_t p = first_where_param; p < end_where_param; ++p)
    if (p != *plan.password_param) plan.candidate_params.push_back(p);

  std::vector<Token> k(t.begin(), t.begin() + static_cast<long>(i));
  k.insert(k.end(), {ident(plan.key_column), symbol("="), placeholder(), word("AND"), ident("pw"), symbol("="), placeholder()});
  k.insert(k.end(), t.begin() + static_cast<long>(i + 3), t.end());
  plan.keyed_text = join_tokens(k);
  return plan;
}

std::string add_owner_conditions(const std::string& sql, const std::vector<std::string>& columns, size_t& at) {
  std::vector<Token> t = tokenize(sql);
  size_t where = find_top_level(t, 0, {"WHERE"});
  size_t search_from = where == t.size() ? 0 : where + 1;
  size_t where_end = find_top_level(t, search_from, {"ORDER", "GROUP", "LIMIT", "HAVING", "FOR"});
  std::vector<Token> out(t.begin(), t.begin() + static_cast<long>(std::min(where, where_end)));
  std::vector<Token> added;
  for (const auto& c : columns) {
    if (!added.empty()) added.push_back(word("AND"));
    added.insert(added.end(), {ident(c), symbol("="), placeholder()});
  }
  if (where == t.size()) {
    out.push_back(word("WHERE"));
  } else {
    bool top_level_or = false;
    int depth = 0;
    for (size_t i = where + 1; i < where_end; ++i) {
      if (is_symbol(t[i], "(")) ++depth;
      if (is_symbol(t[i], ")")) --depth;
      if (depth == 0 && (is_word(t[i], "OR") || is_symbol(t[i], "||"))) top_level_or = true;
    }
    out.push_back(t[where]);
    if (top_level_or) out.push_back(symbol("("));
    out.insert(out.end(), t.begin() + static_cast<long>(where + 1), t.begin() + static_cast<long>(where_end));
    if (top_level_or) out.push_back(symbol(")"));
    out.push_back(word("AND"));
  }
  at = placeholders_before(t, where_end);
  out.insert(out.end(), added.begin(), added.end());
  out.insert(out.end(), t.begin() + static_cast<long>(where_end), t.end());
  return join_tokens(out);
}

}  // namespace plimora::backend
