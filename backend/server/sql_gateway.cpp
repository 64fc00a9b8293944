#include "backend/server/sql_gateway.h"

#include <sodium.h>

#include <algorithm>

#include "backend/server/grants.h"
#include "backend/server/insert_checks.h"
#include "backend/server/password_hash.h"
#include "backend/server/rate_limits.h"
#include "backend/server/schema.h"
#include "backend/server/server_log.h"
#include "backend/server/sessions.h"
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

PasswordMatcher member_password_matcher(Connection& c, bool accept_tokens) {
  return [&c, accept_tokens](const std::string& given, const std::string& stored, const json& key) {
    if (accept_tokens && looks_like_token(given) && key.is_number_integer()) {
      auto member = session_member(c, given);
      if (member && member->member_number == key.get<long long>()) return true;
    }
    return password_matches(given, stored);
  };
}

StatementResult run_statement(Connection& c, const StatementPlan& plan, std::vector<json> params,
                              const PasswordMatcher& matcher) {
  auto matches = [&](const std::string& given, const json& stored, const json& key) {
    if (!stored.is_string()) return false;
    if (matcher) return matcher(given, stored.get<std::string>(), key);
    return password_matches(given, stored.get<std::string>());
  };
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
      json key = row.contains(kKeyCheckColumn) ? json(row.at(kKeyCheckColumn)) : json();
      bool ok = it != row.end() && matches(given, *it, key);
      if (!ok) continue;
      row.erase(kPasswordCheckColumn);
      row.erase(kKeyCheckColumn);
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
    if (!matches(given, stored, row.at(plan.key_column))) continue;
    std::vector<json> keyed = params;
    keyed[pw_index] = row.at(plan.key_column);
    keyed.insert(keyed.begin() + static_cast<long>(pw_index) + 1, stored);
    StatementResult r = c.execute(plan.keyed_text, keyed);
    total.affected_rows += r.affected_rows;
  }
  return total;
}

ordered_json result_json(const StatementResult& r, bool inserted) {
  if (r.has_rows) {
    ordered_json rows = ordered_json::array();
    for (const auto& row : r.rows) rows.push_back(row);
    return rows;
  }
  // A connection's last insert id belongs to whatever inserted on it last; only an insert that
  // added a row answers it.
  long long id = inserted && r.affected_rows > 0 ? r.insert_id : 0;
  return ordered_json{{"affected_rows", r.affected_rows}, {"insert_id", id}};
}

namespace {

// Reads the top-level "key" members of a request without building it: a request without the
// right key is refused before any tree of its values is made.
class KeyReader : public nlohmann::json_sax<json> {
 public:
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& s) override {
    if (depth_ == 1 && at_key_) {
      keys_.push_back(s);
      at_key_ = false;
      return true;
    }
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    return open();
  }
  bool key(string_t& k) override {
    at_key_ = depth_ == 1 && k == "key";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool object() const { return object_; }
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  bool value() {
    if (depth_ == 1) at_key_ = false;
    return true;
  }
  bool open() {
    if (depth_ == 1) at_key_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  bool at_key_ = false;
  bool object_ = false;
  std::vector<std::string> keys_;
};

}  // namespace

namespace {

HttpAnswer refused(const std::string& why) {
  log_line("gateway: refused: " + why);
  return json_answer(403, {{"error", why}});
}

std::string member_text(const json& request, const char* name) {
  auto it = request.find(name);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A member number as the client sends it: a whole number, or its digits as text.
std::optional<long long> number_of(const json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_string()) {
    const auto& t = v.get_ref<const std::string&>();
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(t);
  }
  return std::nullopt;
}

json owner_value(OwnerValue v, const SessionMember& m) {
  return v == OwnerValue::Id ? json(m.id) : json(m.member_number);
}

bool owner_matches(const json& given, OwnerValue v, const SessionMember& m) {
  if (v == OwnerValue::Id) return given.is_string() && given.get<std::string>() == m.id;
  auto n = number_of(given);
  return n && *n == m.member_number;
}

std::optional<HttpAnswer> short_password(const std::string& pw) {
  if (character_count(pw) >= kMinPasswordLength) return std::nullopt;
  return json_answer(400, {{"error", "password too short"}, {"min_length", kMinPasswordLength}});
}

const std::string kMembers = std::string("`") + kMemberTable + "`";

// The sign-up insert: a grant for the address, a device token with fewer than three accounts.
HttpAnswer sign_up(Connection& c, const StatementPlan& plan, std::vector<json> params, const json& request) {
  const std::string pw = as_text(params.at(1));
  if (auto bad = short_password(pw)) return *bad;
  const std::string grant = member_text(request, "grant");
  const std::string device = member_text(request, "device");
  if (grant.empty()) return refused("grant required");
  if (device.empty() || device.size() > 512) return json_answer(400, {{"error", "device required"}});
  if (!params.at(2).is_string()) return json_answer(400, {{"error", "email must be text"}});
  const std::string device_hash = sha256_hex(device);
  params.at(1) = hash_password(pw);
  WriteTransaction tx(c);
  if (!consume_grant(c, grant, "signup", params.at(2).get<std::string>())) return refused("grant required");
  // Two grants for one address may have been drawn before either was used.
  if (!c.execute("SELECT 1 FROM " + kMembers + " WHERE `email` = ?", {params.at(2)}).rows.empty())
    return json_answer(409, {{"error", "email already used"}});
  std::string count = "SELECT COUNT(*) AS n FROM `" + std::string(kDeviceTable) + "` WHERE `device_hash` = ?";
  if (c.dialect() == Dialect::MariaDB) count += " FOR UPDATE";
  auto n = c.execute(count, {device_hash});
  if (n.rows.at(0).at("n").get<long long>() >= kAccountsPerDevice) return refused("device limit");
  StatementResult r = c.execute(plan.text, params);
  c.execute("INSERT INTO `" + std::string(kDeviceTable) + "` (`device_hash`, `회원고유번호`) VALUES (?, ?)",
            {device_hash, r.insert_id});
  tx.commit();
  return json_answer(200, result_json(r, true));
}

// The recovery's password update: a grant for the address of the member named by the row.
HttpAnswer recover_password(Connection& c, const std::vector<json>& params, const json& request) {
  const std::string pw = as_text(params.at(0));
  if (auto bad = short_password(pw)) return *bad;
  const std::string grant = member_text(request, "grant");
  if (grant.empty()) return refused("session or grant required");
  auto number = number_of(params.at(2));
  if (!number || !params.at(1).is_string()) return refused("grant required");
  const std::string hash = hash_password(pw);
  WriteTransaction tx(c);
  auto row = c.execute("SELECT `email` FROM " + kMembers + " WHERE `id` = ? AND `회원고유번호` = ?", {params.at(1), *number});
  if (row.rows.empty() || !row.rows.front().at("email").is_string()) return refused("grant required");
  if (!consume_grant(c, grant, "recovery", row.rows.front().at("email").get<std::string>())) return refused("grant required");
  StatementResult r = c.execute("UPDATE " + kMembers + " SET `pw` = ? WHERE `회원고유번호` = ?", {hash, *number});
  end_member_sessions(c, *number);
  tx.commit();
  return json_answer(200, result_json(r));
}

}  // namespace

// Wrong passwords are counted per account and per client address in windows of this length.
constexpr long long kSignInWindow = 15 * 60;

HttpAnswer SqlGateway::handle(const std::string& body, const std::string& client_address) const {
  {
    KeyReader keys;
    if (!json::sax_parse(body, &keys) || !keys.object()) return json_answer(400, {{"error", "request must be a JSON object"}});
    bool right = !keys.keys().empty();
    for (const auto& k : keys.keys()) right = right && same_secret(k, key_);
    if (!right) return json_answer(401, {{"error", "unauthorized"}});
  }
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return json_answer(400, {{"error", "request must be a JSON object"}});

  auto sql = request.find("sql");
  if (sql == request.end() || !sql->is_string()) return json_answer(400, {{"error", "sql must be text"}});
  std::vector<json> params;
  auto p = request.find("params");
  if (p != request.end() && !p->is_null()) {
    if (!p->is_array()) return json_answer(400, {{"error", "params must be a list or null"}});
    if (p->size() > kMaxGatewayParams)
      return json_answer(400, {{"error", "at most " + std::to_string(kMaxGatewayParams) + " parameters"}});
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
  if (params.size() != plan->client_placeholders)
    return json_answer(400, {{"error", "the statement takes " + std::to_string(plan->client_placeholders) + " parameters"}});
  if (auto problem = insert_value_problem(*plan, params)) return json_answer(400, {{"error", *problem}});
  const std::string token = member_text(request, "session");
  // A password check is counted against the account it names (the statement's other values)
  // and the client address; a user who types the right password is let in at once.
  std::vector<std::pair<std::string, int>> throttles;
  if (plan->password_param) {
    json account = json::array();
    for (size_t i = 0; i < params.size(); ++i)
      if (i != *plan->password_param) account.push_back(params[i]);
    // Guesses from one address stop one account soon; guesses from many addresses stop it at ten
    // times that, so a stranger elsewhere rarely locks the owner out.
    const int per_account = limits_.failed_signins_per_account;
    const std::string name = sha256_hex(account.dump()).substr(0, 32);
    if (per_account > 0) {
      throttles.emplace_back("signin-account|" + name + "|" + client_address, per_account);
      throttles.emplace_back("signin-account-all|" + name, per_account * 10);
    }
    if (limits_.failed_signins_per_client > 0 && !client_address.empty())
      throttles.emplace_back("signin-client|" + client_address, limits_.failed_signins_per_client);
  }

  try {
    auto lease = pool_.acquire();
    Connection& c = *lease;
    // Each check is counted before the password is verified, so parallel guesses cannot pass
    // the limit; a right password takes its count back.
    for (size_t k = 0; k < throttles.size(); ++k) {
      const auto& [bucket, limit] = throttles[k];
      if (take_request(c, bucket, limit, kSignInWindow)) continue;
      for (size_t j = 0; j < k; ++j) give_back(c, throttles[j].first, kSignInWindow);
      log_line("gateway: refused password check from " + (client_address.empty() ? "?" : client_address) +
               ": too many wrong passwords (" + bucket.substr(0, bucket.find('|')) + ")");
      return json_answer(429, {{"error", "too many wrong passwords"}, {"retry_after", window_left(kSignInWindow)}});
    }
    std::optional<SessionMember> member;
    if (!token.empty()) member = session_member(c, token);

    if (plan->special == SpecialStatement::SignUp) return sign_up(c, *plan, std::move(params), request);
    if (plan->special == SpecialStatement::SetPassword && !member) return recover_password(c, params, request);
    if (plan->needs_session && !member) return refused("session required");

    for (const auto& [index, value] : plan->owner_checks)
      if (!owner_matches(params.at(index), value, *member)) return refused("not the signed-in member's row");
    if (plan->special == SpecialStatement::SetPassword) {
      if (auto bad = short_password(as_text(params.at(0)))) return *bad;
      if (!password_recently_checked(c, token)) return refused("current password not confirmed");
    }
    for (size_t i : plan->device_params)
      if (!is_empty_value(params.at(i))) params.at(i) = sha256_hex(as_text(params.at(i)));
    if (!plan->owner_values.empty()) {
      std::vector<json> owner;
      for (OwnerValue v : plan->owner_values) owner.push_back(owner_value(v, *member));
      params.insert(params.begin() + static_cast<long>(plan->owner_at), owner.begin(), owner.end());
    }

    for (size_t i : plan->count_params) {
      auto n = number_of(params.at(i));
      if (!n || *n < 0) return json_answer(400, {{"error", "LIMIT and OFFSET take whole numbers"}});
      params.at(i) = *n;
    }
    StatementResult r = run_statement(c, *plan, std::move(params), member_password_matcher(c, !plan->real_password_only));
    bool failed = plan->kind == StatementKind::Select ? r.rows.empty() : r.affected_rows == 0;
    if (!failed)
      for (const auto& throttle : throttles) give_back(c, throttle.first, kSignInWindow);
    for (auto& row : r.rows) {
      auto pw = row.find("pw");
      if (pw == row.end()) continue;
      auto number = row.contains("회원고유번호") ? number_of(row.at("회원고유번호")) : std::nullopt;
      // The stored hash never leaves the server; a sign-in answers a session token in its place.
      *pw = plan->issues_sessions && number ? issue_session(c, *number) : std::string();
    }
    if (plan->real_password_only && !r.rows.empty()) mark_password_checked(c, token);
    if (plan->special == SpecialStatement::SetPassword && r.affected_rows > 0)
      end_member_sessions(c, member->member_number, token);
    if (plan->ends_session && r.affected_rows > 0) end_session(c, token);
    return json_answer(200, result_json(r, plan->kind == StatementKind::Insert));
  } catch (const PasswordWorkBusy& e) {
    log_line(std::string("gateway: refused: ") + e.what());
    return json_answer(503, {{"error", "busy"}});
  } catch (const std::exception& e) {
    log_line(std::string("gateway: statement failed: ") + e.what());
    return json_answer(500, {{"error", "database error"}});
  }
}

}  // namespace plimora::backend
