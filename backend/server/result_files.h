// Recognition result files in the results folder: served as /json/{pdfid}.json and copied
// there from the recognition service by /save_json_data.php.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "backend/server/config.h"
#include "backend/server/http_answer.h"
#include "backend/server/http_fetch.h"

namespace plimora::backend {

// Largest recognition result copied from the recognition service.
inline constexpr size_t kMaxResultBytes = 256u << 20;

// A job id names a file only when it is 1 to 128 of A-Z a-z 0-9 '_' '-': no dots, slashes or
// backslashes, so no name leaves the results folder.
bool valid_result_id(const std::string& pdfid);

// The file of "{pdfid}.json" (the part after /json/), or nothing when the name is not a
// valid id followed by ".json".
std::optional<std::string> result_path(const std::string& results_dir, const std::string& file_name);

// GET/HEAD /json/{name}: 200 application/json with the file; 400 for a name that is not an id
// (text/plain, so it never counts as present); 404 when absent.
HttpAnswer serve_result(const std::string& results_dir, const std::string& file_name);

// GET /latex/latex_replacements.json: the configured file as JSON, 404 when it cannot be read.
HttpAnswer serve_replacements(const std::string& path);
// GET /latex/latex_replacements.json.sig: the signature file beside it ("{path}.sig", the Base64
// text of an Ed25519 signature), 404 when there is none.
HttpAnswer serve_replacements_signature(const std::string& path);

// Writes the file through a temporary name in the same folder, so readers never see half a file.
void write_file_atomically(const std::string& path, const std::string& bytes);

using Fetcher = std::function<FetchResult(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers)>;

// POST /save_json_data.php with the form fields pdfid, mathapi_url, filename, app_id, app_key.
// Only the configured recognition base address is fetched from; answers success, error and
// file_size (bytes stored).
HttpAnswer save_json_data(const BackendConfig& config, const std::map<std::string, std::string>& fields,
                          const Fetcher& fetch);

}  // namespace plimora::backend
