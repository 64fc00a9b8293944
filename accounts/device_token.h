// The remembered computer: a random token (32 bytes, hex) kept in the user's configuration
// folder, readable by the user only. It goes wherever the member row's `mac` is sent.
#pragma once

#include <string>

namespace plimora {

// <AppConfigLocation>/device-token
std::string device_token_path();

// The stored token; with `create`, a new one is made and stored when there is none (or the file
// does not hold one). Empty when there is none and none could be made.
std::string device_token(bool create);

}  // namespace plimora
