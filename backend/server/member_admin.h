// Accounts made by the operator (and by scripts and tests) without the mailed code:
// `plimora-backend add-member --config FILE --id NAME --email ADDR`, the password on standard input.
#pragma once

#include <string>

#include "backend/server/config.h"

namespace plimora::backend {

// Opens the configured database (creating the tables when missing) and inserts the member with
// the hash of the password; returns the member number. Throws std::runtime_error with the reason
// (password too short, name or address taken, database failure).
long long add_member(const BackendConfig& config, const std::string& id, const std::string& email,
                     const std::string& password);

// The command: arguments after "add-member"; returns the exit status.
int add_member_command(int argc, char** argv);

}  // namespace plimora::backend
