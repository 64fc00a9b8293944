// Keys and signatures as Base64 text (libsodium's original alphabet, with padding), and
// libsodium's start, for the signed release files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace plimora::release {

// Throws std::runtime_error when libsodium cannot start.
void ensure_sodium();
std::string to_base64(const unsigned char* data, std::size_t n);
// Nothing unless the whole text is Base64; blanks and line ends are ignored.
std::optional<std::string> from_base64(const std::string& text);

}  // namespace plimora::release
