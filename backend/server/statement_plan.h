// How the gateway runs one allowed statement: which parameters are passwords to hash, and how
// a password condition is checked outside SQL (the table holds Argon2id hashes, not passwords).
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plimora::backend {

struct UnsupportedStatement : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class StatementKind { Select, Insert, Update, Delete };

// Name of the column added to a query to check a password condition; never sent to the client.
inline constexpr const char* kPasswordCheckColumn = "plimora_pw_check";

struct StatementPlan {
  StatementKind kind = StatementKind::Select;
  std::string table;
  std::string text;  // the statement as it runs when there is no password condition
  size_t placeholder_count = 0;
  // Parameters that are stored in `pw`: bound as the hash of the given text.
  std::vector<size_t> hashed_params;
  // Parameters of `mac`=? conditions: an empty machine address matches no row.
  std::vector<size_t> machine_params;
  // The parameter of a `pw`=? condition, checked against each row's hash.
  std::optional<size_t> password_param;
  // With a password condition, a query: `text` with the condition replaced by 1=1 and the
  // column kPasswordCheckColumn added; the rows are filtered before they are answered.
  // With a password condition, an update or delete runs in two steps: candidates_text
  // (SELECT key, pw of the rows matching the other conditions, taking candidate_params),
  // then keyed_text once per verified row (the condition replaced by key=? AND pw=?, with the
  // row's key and its verified hash bound at password_param's position), so a password changed
  // in between is not overruled.
  std::string candidates_text;
  std::vector<size_t> candidate_params;
  std::string key_column;
  std::string keyed_text;
};

// The key column of a table, or "" when it has none. Used for password conditions.
using KeyColumnLookup = std::function<std::string(const std::string& table)>;

// Analyses a statement; throws UnsupportedStatement when the statement uses `pw` in a way that
// cannot be run against hashes (a literal password, OR beside a password condition, ...).
StatementPlan plan_statement(const std::string& sql, const KeyColumnLookup& key_of);

}  // namespace plimora::backend
