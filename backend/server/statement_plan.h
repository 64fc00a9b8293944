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
// Name of the column added beside it: the row's key, for matching a session token to its member.
inline constexpr const char* kKeyCheckColumn = "plimora_key_check";

// A value the gateway takes from the signed-in session, never from the client.
enum class OwnerValue { Id, MemberNumber };

// Statements that run through their own steps instead of as they stand.
enum class SpecialStatement { None, SignUp, SetPassword };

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
  // columns kPasswordCheckColumn and kKeyCheckColumn (when the table has a key) added; the rows
  // are filtered before they are answered.
  // With a password condition, an update or delete runs in two steps: candidates_text
  // (SELECT key, pw of the rows matching the other conditions, taking candidate_params),
  // then keyed_text once per verified row (the condition replaced by key=? AND pw=?, with the
  // row's key and its verified hash bound at password_param's position), so a password changed
  // in between is not overruled.
  std::string candidates_text;
  std::vector<size_t> candidate_params;
  std::string key_column;
  std::string keyed_text;
  // Inserts: the parameter of each column given as a single placeholder.
  std::vector<std::pair<std::string, size_t>> insert_params;
  // Parameters of `mac` (conditions and SET): device tokens, bound as their SHA-256.
  std::vector<size_t> device_params;
  // Parameters of LIMIT and OFFSET: whole numbers of zero or more.
  std::vector<size_t> count_params;

  // Access, set by the allow-list (access_rules.h). The client sends client_placeholders
  // values; the session's owner_values are bound at position owner_at (conditions the gateway
  // added), and an insert's owner_checks parameters must equal the session's values.
  bool needs_session = true;
  bool issues_sessions = false;     // sign-in: each answered row's `pw` is a fresh session token
  bool real_password_only = false;  // a `pw`=? condition takes the typed password, never a token
  bool ends_session = false;        // sign-out: the session that sent it ends once it ran
  SpecialStatement special = SpecialStatement::None;
  size_t client_placeholders = 0;
  size_t owner_at = 0;
  std::vector<OwnerValue> owner_values;
  std::vector<std::pair<size_t, OwnerValue>> owner_checks;
};

// The statement with `column`=? AND ... added to its WHERE clause (a WHERE clause is added
// when it has none), before ORDER BY, GROUP BY or LIMIT; a clause with a top-level OR is
// bracketed first. `at` is set to the placeholder index of the first added parameter.
std::string add_owner_conditions(const std::string& sql, const std::vector<std::string>& columns, size_t& at);

// The key column of a table, or "" when it has none. Used for password conditions.
using KeyColumnLookup = std::function<std::string(const std::string& table)>;

// Analyses a statement; throws UnsupportedStatement when the statement uses `pw` in a way that
// cannot be run against hashes (a literal password, OR beside a password condition, ...).
StatementPlan plan_statement(const std::string& sql, const KeyColumnLookup& key_of);

}  // namespace plimora::backend
