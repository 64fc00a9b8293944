// Sign-up and recovery codes, drawn, mailed, held and checked by the back end:
//   POST /api/request_code.php {"key","purpose":"signup"|"recovery","email","id"(recovery)}
//     200 {"sent":true} once the mail went out; 400 bad input; 401 key; 404 recovery name and
//     address match no member; 409 sign-up address in use; 429 too many requests; 502 not sent.
//   POST /api/verify_code.php {"key","purpose","email","code"}
//     200 {"grant":"<hex>"}; 403 {"error":"wrong code","tries_left":N}; 410 no live code
//     (expired, used or tries used up); 400 bad input; 401 key; 429 too many requests.
// A code is six digits, held as a salted SHA-256 for 10 minutes with 5 tries; a new request
// replaces it. The grant goes with the sign-up insert or the recovery's password update.
#pragma once

#include <string>

#include "backend/server/config.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"

namespace plimora::backend {

inline constexpr long long kCodeSeconds = 600;
inline constexpr int kCodeTries = 5;

// The mail of a code: subject and plain-text body.
struct CodeMail {
  std::string subject;
  std::string body;
};
CodeMail code_mail(const std::string& purpose, const std::string& code, const LinksConfig& links);

HttpAnswer handle_request_code(const BackendConfig& config, ConnectionPool& pool, const std::string& client_address,
                               const std::string& body);
HttpAnswer handle_verify_code(const BackendConfig& config, ConnectionPool& pool, const std::string& client_address,
                              const std::string& body);

}  // namespace plimora::backend
