// Signed-in sessions: a sign-in answers a fresh random token in place of the row's `pw`; later
// requests bring it (gateway body member "session", web header X-Plimora-Session). The table
// keeps only the token's SHA-256, the member number and the expiry, so several back ends on one
// database share the sessions.
#pragma once

#include <optional>
#include <string>

#include "backend/server/database.h"

namespace httplib {
struct Request;
}

namespace plimora::backend {

inline constexpr const char* kSessionHeader = "X-Plimora-Session";
// Default lifetime; a session used in its second half is extended by a full lifetime.
inline constexpr long long kSessionSeconds = 24 * 3600;

struct SessionMember {
  long long member_number = 0;
  std::string id;
  std::string email;
};

// Seconds since the epoch.
long long unix_now();
// `bytes` random bytes as lower-case hex.
std::string random_hex_token(size_t bytes = 32);
// SHA-256 of the text as lower-case hex.
std::string sha256_hex(const std::string& text);
// True for 64 lower-case or upper-case hex digits (the form of a token).
bool looks_like_token(const std::string& text);

// A new session of the member; returns its token. Throws DatabaseError.
std::string issue_session(Connection& c, long long member_number, long long lifetime_seconds = kSessionSeconds);
// The member of a live token, or nothing (unknown, expired, malformed). Throws DatabaseError.
std::optional<SessionMember> session_member(Connection& c, const std::string& token);
// Ends one session; ends every session of the member but `keep_token` (may be empty).
void end_session(Connection& c, const std::string& token);
void end_member_sessions(Connection& c, long long member_number, const std::string& keep_token = "");

// The session passed a check of the real password: password changes are accepted for a while.
void mark_password_checked(Connection& c, const std::string& token, long long seconds = 600);
bool password_recently_checked(Connection& c, const std::string& token);

// The X-Plimora-Session header of a request ("" when absent).
std::string session_token_of(const httplib::Request& req);
// The member of the request's session header, or nothing.
std::optional<SessionMember> request_member(ConnectionPool& pool, const httplib::Request& req);

}  // namespace plimora::backend
