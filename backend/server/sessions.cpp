#include "backend/server/sessions.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <stdexcept>

#include "backend/server/schema.h"

namespace plimora::backend {

namespace {

const std::string kSessions = std::string("`") + kSessionTable + "`";
const std::string kMembers = std::string("`") + kMemberTable + "`";

void ensure_sodium() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string to_hex(const unsigned char* bytes, size_t n) {
  std::string hex(n * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, n);
  hex.pop_back();
  return hex;
}

long long as_integer(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_string()) return std::stoll(v.get<std::string>());
  return 0;
}

std::string lower(std::string s) {
  for (auto& ch : s)
    if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

}  // namespace

long long unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string random_hex_token(size_t bytes) {
  ensure_sodium();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex = to_hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  sodium_memzero(raw.data(), raw.size());
  return hex;
}

std::string sha256_hex(const std::string& text) {
  ensure_sodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return to_hex(digest, sizeof digest);
}

bool looks_like_token(const std::string& text) {
  if (text.size() != 64) return false;
  for (char ch : text) {
    bool hex = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string issue_session(Connection& c, long long member_number, long long lifetime_seconds) {
  std::string token = random_hex_token(32);
  long long now = unix_now();
  c.execute("INSERT INTO " + kSessions + " (`token_hash`, `회원고유번호`, `expires`, `checked_until`) VALUES (?, ?, ?, 0)",
            {sha256_hex(token), member_number, now + lifetime_seconds});
  // Expired sessions of this member go when a new one starts.
  c.execute("DELETE FROM " + kSessions + " WHERE `회원고유번호` = ? AND `expires` < ?", {member_number, now});
  return token;
}

std::optional<SessionMember> session_member(Connection& c, const std::string& token) {
  if (!looks_like_token(token)) return std::nullopt;
  const std::string hash = sha256_hex(lower(token));
  auto r = c.execute("SELECT s.`expires` AS expires, m.`회원고유번호` AS number, m.`id` AS id, m.`email` AS email FROM " + kSessions +
                         " s JOIN " + kMembers + " m ON m.`회원고유번호` = s.`회원고유번호` WHERE s.`token_hash` = ?",
                     {hash});
  if (r.rows.empty()) return std::nullopt;
  const auto& row = r.rows.front();
  long long expires = as_integer(row.at("expires"));
  long long now = unix_now();
  if (expires <= now) {
    c.execute("DELETE FROM " + kSessions + " WHERE `token_hash` = ?", {hash});
    return std::nullopt;
  }
  if (expires - now < kSessionSeconds / 2)
    c.execute("UPDATE " + kSessions + " SET `expires` = ? WHERE `token_hash` = ?", {now + kSessionSeconds, hash});
  SessionMember m;
  m.member_number = as_integer(row.at("number"));
  m.id = row.at("id").is_string() ? row.at("id").get<std::string>() : "";
  m.email = row.at("email").is_string() ? row.at("email").get<std::string>() : "";
  return m;
}

void end_session(Connection& c, const std::string& token) {
  if (!looks_like_token(token)) return;
  c.execute("DELETE FROM " + kSessions + " WHERE `token_hash` = ?", {sha256_hex(lower(token))});
}

void end_member_sessions(Connection& c, long long member_number, const std::string& keep_token) {
  std::string keep = looks_like_token(keep_token) ? sha256_hex(lower(keep_token)) : std::string();
  c.execute("DELETE FROM " + kSessions + " WHERE `회원고유번호` = ? AND `token_hash` <> ?", {member_number, keep});
}

void mark_password_checked(Connection& c, const std::string& token, long long seconds) {
  if (!looks_like_token(token)) return;
  c.execute("UPDATE " + kSessions + " SET `checked_until` = ? WHERE `token_hash` = ?",
            {unix_now() + seconds, sha256_hex(lower(token))});
}

bool password_recently_checked(Connection& c, const std::string& token) {
  if (!looks_like_token(token)) return false;
  auto r = c.execute("SELECT `checked_until` FROM " + kSessions + " WHERE `token_hash` = ?", {sha256_hex(lower(token))});
  return !r.rows.empty() && as_integer(r.rows.front().at("checked_until")) > unix_now();
}

std::string session_token_of(const httplib::Request& req) { return req.get_header_value(kSessionHeader); }

std::optional<SessionMember> request_member(ConnectionPool& pool, const httplib::Request& req) {
  std::string token = session_token_of(req);
  if (token.empty()) return std::nullopt;
  auto lease = pool.acquire();
  return session_member(*lease, token);
}

}  // namespace plimora::backend
