// The back end's mailed codes: ask for a code to be drawn and mailed to an address, and trade a
// code for a one-time grant. Blocking HTTPS calls; run them off the window thread.
#pragma once

#include <string>

namespace plimora {

struct CodeAnswer {
  long status = 0;      // HTTP status, 0 when no answer arrived
  std::string grant;    // verify: the one-time grant (200)
  int tries_left = -1;  // verify: tries left after a wrong code (403), -1 when not given
  std::string error;    // the answer's "error", or the transport failure

  bool ok() const { return status == 200; }
};

// POST https://{FTPUR}/api/request_code.php {"key", "purpose", "email", "id" (recovery only)}.
// 200 once the mail went out; 400, 404 (recovery: no such member), 409 (sign-up: address used),
// 429, 502 (mail not sent).
CodeAnswer request_code(const std::string& purpose, const std::string& email, const std::string& id = "");

// POST https://{FTPUR}/api/verify_code.php {"key", "purpose", "email", "code"}.
// 200 with the grant; 403 wrong code; 410 no live code.
CodeAnswer verify_code(const std::string& purpose, const std::string& email, const std::string& code);

}  // namespace plimora
