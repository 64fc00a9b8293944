// Files published beside a detached signature (NAME and NAME.sig): the signature is the
// Base64 text of an Ed25519 signature of the file's bytes (libsodium crypto_sign_detached),
// made with the release key or a key of the file's own.
#pragma once

#include <functional>
#include <string>

namespace plimora::release {

// The Base64 text of the signature of `bytes` with a secret key (Base64 of 64 bytes); throws
// std::runtime_error for an unusable key.
std::string sign_detached(const std::string& bytes, const std::string& secret_key_base64);

// Empty when `signature_text` (Base64, blanks and line ends around it ignored) is a valid
// signature of `bytes` by the public key (Base64 of 32 bytes); otherwise why not.
std::string detached_signature_refusal(const std::string& bytes, const std::string& signature_text,
                                       const std::string& public_key_base64);

// A check of (bytes, signature text) with one public key, for the replacement file.
std::function<std::string(const std::string&, const std::string&)> detached_signature_check(
    std::string public_key_base64);

}  // namespace plimora::release
