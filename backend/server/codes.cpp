#include "backend/server/codes.h"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "backend/server/grants.h"
#include "backend/server/mail_endpoint.h"
#include "backend/server/rate_limits.h"
#include "backend/server/schema.h"
#include "backend/server/server_log.h"
#include "backend/server/sessions.h"

namespace plimora::backend {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const std::string kCodes = std::string("`") + kCodeTable + "`";
const std::string kMembers = std::string("`") + kMemberTable + "`";

HttpAnswer error(int status, const std::string& why) { return json_answer(status, {{"error", why}}); }

std::string code_key(const std::string& purpose, const std::string& email) { return purpose + ":" + email; }

std::string code_hash(const std::string& salt, const std::string& code) { return sha256_hex(salt + ":" + code); }

// The request's members, checked; an error answer when something is missing.
struct CodeRequest {
  std::string purpose, email, id, code;
};

std::optional<HttpAnswer> parse(const BackendConfig& config, const std::string& body, CodeRequest& out, bool verify) {
  if (body.size() > 16384) return error(413, "request too large");
  json r = json::parse(body, nullptr, false);
  if (r.is_discarded() || !r.is_object()) return error(400, "request must be a JSON object");
  auto text = [&](const char* k) {
    auto it = r.find(k);
    return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (!same_secret(text("key"), config.gateway_key)) return error(401, "unauthorized");
  out.purpose = text("purpose");
  out.email = text("email");
  out.id = text("id");
  out.code = text("code");
  if (out.purpose != "signup" && out.purpose != "recovery") return error(400, "purpose must be signup or recovery");
  if (!valid_mail_address(out.email)) return error(400, "invalid email");
  if (!verify && out.purpose == "recovery" && out.id.empty()) return error(400, "id required");
  if (verify && (out.code.size() != 6 || out.code.find_first_not_of("0123456789") != std::string::npos))
    return error(400, "code must be six digits");
  return std::nullopt;
}

std::string draw_code() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  return std::to_string(100000 + randombytes_uniform(900000));
}

}  // namespace

CodeMail code_mail(const std::string& purpose, const std::string& code, const LinksConfig& links) {
  if (purpose == "signup") {
    return {"Plimora 회원가입 코드발급",
            "\n        Plimora 회원가입을 위한 가입코드입니다. \n        아래의 코드번호를 Plimora 회원가입 코드 입력란에 "
            "입력해 주세요.\n                        \n        코드번호 : " +
                code + "  입니다.\n- Plimora 공식 홈 : " + links.home + "\n- Plimora 블로그 : " + links.blog +
                "\n- Plimora 카페 : " + links.community + "\n\n- Plimora 문의 : " + links.support_email};
  }
  return {"패스워드찾기", "안녕하세요. Plimora입니다.\n\n패스워드 재설정 코드는 " + code +
                              " 입니다.\nPlimora 패스워드 찾기 화면에 이 코드와 새 패스워드를 입력해 주세요. 코드는 10분 동안 "
                              "유효합니다.\n요청하지 않으셨다면 이 메일은 무시하셔도 됩니다.\n\n감사합니다."};
}

HttpAnswer handle_request_code(const BackendConfig& config, ConnectionPool& pool, const std::string& client_address,
                               const std::string& body) {
  CodeRequest q;
  if (auto bad = parse(config, body, q, false)) return *bad;
  const std::string code = draw_code();
  const std::string salt = random_hex_token(16);
  try {
    auto lease = pool.acquire();
    Connection& c = *lease;
    if (!take_request(c, "code-client:" + client_address, config.limits.codes_per_client) ||
        !take_request(c, "code-address:" + code_key(q.purpose, q.email), config.limits.codes_per_address))
      return error(429, "too many requests");
    if (q.purpose == "signup") {
      if (!c.execute("SELECT 1 FROM " + kMembers + " WHERE `email` = ?", {q.email}).rows.empty())
        return error(409, "email already used");
    } else if (c.execute("SELECT 1 FROM " + kMembers + " WHERE `id` = ? AND `email` = ?", {q.id, q.email}).rows.empty()) {
      return error(404, "no member with this id and email");
    }
    const std::string key = code_key(q.purpose, q.email);
    {
      WriteTransaction tx(c);
      c.execute("DELETE FROM " + kCodes + " WHERE `code_key` = ? OR `expires` < ?", {key, unix_now()});
      c.execute("INSERT INTO " + kCodes + " (`code_key`, `salt`, `code_hash`, `expires`, `tries_left`) VALUES (?, ?, ?, ?, ?)",
                {key, salt, code_hash(salt, code), unix_now() + kCodeSeconds, kCodeTries});
      tx.commit();
    }
    CodeMail mail = code_mail(q.purpose, code, config.links);
    std::string failed = deliver_mail(config.mail, MailRequest{q.email, mail.subject, mail.body, true, {}});
    if (!failed.empty()) {
      // A code that never arrived must not stay guessable.
      c.execute("DELETE FROM " + kCodes + " WHERE `code_key` = ? AND `salt` = ?", {key, salt});
      log_line("codes: mail not sent: " + failed);
      return error(502, "mail not sent");
    }
    return json_answer(200, ordered_json{{"sent", true}});
  } catch (const std::exception& e) {
    log_line(std::string("codes: ") + e.what());
    return error(500, "database error");
  }
}

HttpAnswer handle_verify_code(const BackendConfig& config, ConnectionPool& pool, const std::string& client_address,
                              const std::string& body) {
  CodeRequest q;
  if (auto bad = parse(config, body, q, true)) return *bad;
  try {
    auto lease = pool.acquire();
    Connection& c = *lease;
    if (!take_request(c, "verify-client:" + client_address, config.limits.verifies_per_client))
      return error(429, "too many requests");
    const std::string key = code_key(q.purpose, q.email);
    // Each try is spent before the code is compared, in one statement, so tries on several back
    // ends at once never add up to more than five.
    auto spent = c.execute("UPDATE " + kCodes + " SET `tries_left` = `tries_left` - 1 WHERE `code_key` = ? AND `tries_left` > 0 AND `expires` > ?",
                           {key, unix_now()});
    if (spent.affected_rows != 1) return error(410, "no live code");
    auto row = c.execute("SELECT `salt`, `code_hash`, `tries_left` FROM " + kCodes + " WHERE `code_key` = ?", {key});
    if (row.rows.empty()) return error(410, "no live code");
    const std::string salt = row.rows[0].at("salt").get<std::string>();
    const std::string stored = row.rows[0].at("code_hash").get<std::string>();
    const std::string given = code_hash(salt, q.code);
    bool right = given.size() == stored.size() && sodium_memcmp(given.data(), stored.data(), given.size()) == 0;
    if (!right) {
      long long left = row.rows[0].at("tries_left").get<long long>();
      return json_answer(403, ordered_json{{"error", "wrong code"}, {"tries_left", left}});
    }
    WriteTransaction tx(c);
    auto used = c.execute("DELETE FROM " + kCodes + " WHERE `code_key` = ? AND `salt` = ?", {key, salt});
    if (used.affected_rows != 1) return error(410, "no live code");
    std::string grant = issue_grant(c, q.purpose, q.email);
    tx.commit();
    return json_answer(200, ordered_json{{"grant", grant}});
  } catch (const std::exception& e) {
    log_line(std::string("codes: ") + e.what());
    return error(500, "database error");
  }
}

}  // namespace plimora::backend
