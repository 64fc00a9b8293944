// Test helper: accounts on a running plimora-backend. A member is made with
// `plimora-backend add-member` (no mailed code needed) and signs in through the gateway like the
// client does; the answer's `pw` is the session token that later requests carry.
#pragma once

#include <string>

#include "service/gateway_client.h"

namespace plimora::testing {

struct TestAccount {
  std::string id;
  std::string email;
  std::string password;
  long long member_number = 0;
  std::string token;  // session token of the sign-in
};

// Runs build/bin/plimora-backend add-member with the back end's configuration file; returns the
// member number. Throws std::runtime_error with the program's message when it fails.
long long create_member(const std::string& backend_config, const std::string& id, const std::string& email,
                        const std::string& password);

// "SELECT * FROM `태그Plimora회원` where `id`=? and `pw`=?" through the gateway; the session token,
// or "" when the sign-in is refused. Fills member_number when given.
std::string sign_in(const GatewayEndpoint& gateway, const std::string& id, const std::string& password,
                    long long* member_number = nullptr);

// create_member, then sign_in; throws std::runtime_error when the sign-in fails.
TestAccount make_test_account(const std::string& backend_config, const GatewayEndpoint& gateway, const std::string& id,
                              const std::string& email = "", const std::string& password = "test-password-1");

// The newest code (six digits) mailed to `email` in the back end's outbox folder, or "".
std::string code_from_outbox(const std::string& outbox_dir, const std::string& email);

// The decoded subject and body of the newest outbox mail to `email` ("" when none).
struct OutboxMail {
  std::string subject;
  std::string body;
};
OutboxMail newest_outbox_mail(const std::string& outbox_dir, const std::string& email);

}  // namespace plimora::testing
