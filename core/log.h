// The program log: Zibapp.log in the resource folder, appended, UTF-8, WARNING and above.
// Each line: "2025-03-14 10:22:01,123 - WARNING - message". Safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace plimora {

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// Opens (appending) the log file and writes the run's version line at WARNING.
// Without a call to log_open, the first message opens resource_path("Zibapp.log").
void log_open(const std::string& path);
// Path of the open log file (empty before the first message or log_open).
std::string log_path();
// Closes the log; the next message opens the default file again. For tests.
void log_close();

void log_message(LogLevel level, std::string_view message);
inline void log_debug(std::string_view m) { log_message(LogLevel::Debug, m); }
inline void log_info(std::string_view m) { log_message(LogLevel::Info, m); }
inline void log_warning(std::string_view m) { log_message(LogLevel::Warning, m); }
inline void log_error(std::string_view m) { log_message(LogLevel::Error, m); }
inline void log_critical(std::string_view m) { log_message(LogLevel::Critical, m); }

// Formats one log line (without the newline) for the given time in milliseconds since the epoch.
std::string format_log_line(long long epoch_ms, LogLevel level, std::string_view message);

}  // namespace plimora
