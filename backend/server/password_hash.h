// Stored passwords are Argon2id hash strings (libsodium crypto_pwhash_str).
#pragma once

#include <stdexcept>
#include <string>

namespace plimora::backend {

// Argon2id runs at most four at a time; a hash or check that finds 64 already waiting throws this.
struct PasswordWorkBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Shortest password accepted on sign-up, change and recovery, in characters.
inline constexpr size_t kMinPasswordLength = 8;
// Characters (UTF-8 code points) of a text.
size_t character_count(const std::string& text);

// The Argon2id hash string of a password, with libsodium's interactive limits.
// Throws std::runtime_error when libsodium cannot allocate the memory it needs.
std::string hash_password(const std::string& password);
// True when the text has the form of a stored hash ("$argon2id$...").
bool is_password_hash(const std::string& text);
// True when the given text verifies against the stored hash. The hash string itself is no
// password: it never leaves the server, and sending it back matches nothing.
bool password_matches(const std::string& given, const std::string& stored);

}  // namespace plimora::backend
