// Outgoing HTTP(S) GET of the back end (libcurl), for copying recognition results.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plimora::backend {

struct FetchResult {
  bool ok = false;      // the transfer completed (any status)
  long status = 0;
  std::string body;
  std::string error;    // why the transfer failed
};

// True when the text holds no control character (CR, LF, NUL, ... DEL): safe in a header line.
bool header_value_safe(const std::string& text);

// GET with extra headers (a header with a control character fails the call unsent); certificates verified (against ca_file when given); no redirects.
FetchResult http_get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& ca_file, long timeout_seconds, size_t max_bytes);

// POST of one file on disk (read as it is sent) as multipart field "file" beside the text field
// "options_json"; otherwise as http_get.
FetchResult http_post_file(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& file_path, const std::string& file_name, const std::string& options_json,
                           const std::string& ca_file, long timeout_seconds, size_t max_bytes);

}  // namespace plimora::backend
