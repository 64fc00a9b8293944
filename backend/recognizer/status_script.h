// Scripted answers for tests. A JSON file:
// { "uploads": [ { "statuses": [ {"status": "split"}, {}, ... ], "result": "result.json" }, ... ] }
// The n-th upload takes the n-th entry: each status request answers the next object of
// "statuses" verbatim (the last one repeats), and the result request serves the "result" file
// (relative to the script's folder) instead of the recognition. Uploads past the list, and an
// entry without "statuses", follow the normal timed progression. An entry with "refuse_upload":
// true answers that upload with HTTP 503 and records nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace plimora::recognizer {

struct ScriptedUpload {
  std::vector<nlohmann::json> statuses;
  std::string result_path;
  bool refuse_upload = false;
};

class StatusScript {
 public:
  StatusScript() = default;
  static StatusScript load(const std::string& path);  // throws on a malformed file
  // The entry for the upload with this 0-based index, if scripted.
  std::optional<ScriptedUpload> for_upload(std::size_t index) const;

 private:
  std::vector<ScriptedUpload> uploads_;
};

}  // namespace plimora::recognizer
