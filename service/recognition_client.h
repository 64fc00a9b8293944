// Calls of the math-recognition service (upload, status, result) and the back end's copy of a
// finished result. Base address MATH_AP (the back end's relay): the calls carry the session,
// never a key of the service.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/http_client.h"
#include "service/service_settings.h"

namespace plimora::recognition {

// The upload's options object, keys in the service's order; "page_ranges" only when not empty.
nlohmann::ordered_json upload_options(const std::string& page_ranges);

struct UploadOutcome {
  std::string pdf_id;  // may be empty when the answer held an empty id
  std::string error;   // set on failure: no answer, not JSON, no "pdf_id"
  long status = 0;     // HTTP status of the answer, 0 when none arrived
  long long max_bytes = 0;  // a refused size: the largest body taken, when the answer names it
  bool ok() const { return error.empty(); }
  // The file was refused for its size (413).
  bool too_large() const { return status == 413; }
};
UploadOutcome upload_pdf(const ServiceSettings& settings, const std::string& pdf_path,
                         const std::string& page_ranges, double timeout_seconds = 300);

// The status answer as JSON, or nothing with `error` set when the request or its JSON failed.
struct StatusAnswer {
  std::optional<nlohmann::json> body;
  std::string error;
  // "status", or "completed" when the field is missing.
  std::string status() const;
  bool has_status() const;
  std::string error_text() const;  // "error" as text ("" when absent)
  std::string input_file() const;  // "input_file" as text
  // "num_pages", or "num_pages_completed" when that is null; 0 when neither is a number.
  long long page_count() const;
};
StatusAnswer get_status(const ServiceSettings& settings, const std::string& pdf_id, double timeout_seconds = 30);

// The line-level result file (pdf_id + ".lines.mmd.json"), body unchanged.
http::Response fetch_result(const ServiceSettings& settings, const std::string& pdf_id,
                            double timeout_seconds = 120);

// The back end's copy: POST https://{FTPUR}/save_json_data.php, 60-second limit.
struct StoreOutcome {
  bool ok = false;
  long long file_size = 0;
  std::string failure;  // the message for the user when not ok
};
StoreOutcome save_json_data(const ServiceSettings& settings, const std::string& pdf_id);

}  // namespace plimora::recognition
