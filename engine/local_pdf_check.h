// `경로`, the job's PDF on this computer, comes back from the job table: only a regular local
// file is opened, never a share or device path that would make the system reach another host.
#pragma once

#include <string>

namespace plimora::engine {

// Empty when `path` may be opened; otherwise why not, for the log.
std::string local_pdf_refusal(const std::string& path);

}  // namespace plimora::engine
