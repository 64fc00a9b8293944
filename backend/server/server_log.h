// The back end's log: one time-stamped line per message on standard error.
#pragma once

#include <string>

namespace plimora::backend {

void log_line(const std::string& message);

}  // namespace plimora::backend
