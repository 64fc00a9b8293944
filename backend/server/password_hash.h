// Stored passwords are Argon2id hash strings (libsodium crypto_pwhash_str).
#pragma once

#include <string>

namespace plimora::backend {

// The Argon2id hash string of a password, with libsodium's interactive limits.
// Throws std::runtime_error when libsodium cannot allocate the memory it needs.
std::string hash_password(const std::string& password);
// True when the text has the form of a stored hash ("$argon2id$...").
bool is_password_hash(const std::string& text);
// A condition `pw`=? holds when the given text verifies against the stored hash, or is the
// stored hash string itself (a client that read a row sends its `pw` back).
bool password_matches(const std::string& given, const std::string& stored);

}  // namespace plimora::backend
