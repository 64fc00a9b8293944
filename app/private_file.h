// A small file only its user may read (tokens, local paths), replaced whole.
#pragma once

#include <string>

namespace plimora {

// Writes `text` beside `file` under a name of its own, readable by the user only from the first
// byte, flushed to disk, then renamed over `file` (its folder is made when missing). False, with
// the system's reason in `error`, when any step fails; nothing is left behind then.
bool write_private_file(const std::string& file, const std::string& text, std::string& error);

}  // namespace plimora
