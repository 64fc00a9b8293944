// The log as it leaves the computer with an error report: only the current run (from its last
// "버전: " line), without passwords, tokens or keys, with mail addresses, full paths and server
// answers masked, and capped in size (the newest lines are kept).
#pragma once

#include <string>
#include <vector>

namespace plimora {

inline constexpr size_t kReportLogCap = 1000 * 1000;

// Cleans log text. `secrets` are values that must not appear (session token, settings values).
std::string clean_report_log(const std::string& log_text, const std::vector<std::string>& secrets,
                             size_t cap = kReportLogCap);

// Reads the log file (UTF-8, else CP949 with undecodable bytes replaced) and cleans it with the
// secrets the process holds now (the session token and every value of the settings store except
// the support address). Throws std::runtime_error when the file cannot be read.
std::string report_log_from_file(const std::string& path);

// The secrets of this process, as above.
std::vector<std::string> process_secrets();

}  // namespace plimora
