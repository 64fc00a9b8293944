// The saved document's stem comes from the job's file name, which anyone with the job list can
// rename; it is cut down to a plain base name that cannot leave the output folder.
#pragma once

#include <string>

namespace plimora::engine {

// Longest stem kept, in characters.
inline constexpr std::size_t kMaxStemChars = 80;

// The stem for `파일명`: its last path part (either separator), without its last extension,
// without control characters and the characters Windows forbids in names, without leading and
// trailing dots and blanks, at most kMaxStemChars long. A stem that is empty after cleaning, or
// that Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension),
// becomes the cleaned `fallback` (the pdf id), or "document".
std::string output_stem(const std::string& 파일명, const std::string& fallback);

// True when `path` names an entry directly inside `folder` (after resolving "." and "..").
bool lies_in_folder(const std::string& path, const std::string& folder);

}  // namespace plimora::engine
