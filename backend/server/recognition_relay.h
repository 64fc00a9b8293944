// The recognition service through the back end: clients call upload, status and result on the
// back end's own host (the service's paths, fields and answers) with their session; the back end
// checks the session, records each pdf_id as the member's, and forwards with its own key. The
// result store and delete of a member's job live here too, so no client needs a file-server account.
//   POST {base}                         multipart "file", "options_json"  -> the service's answer
//                                       (the body up to recognition.max_upload_bytes, kept on disk)
//   GET  {base}{pdf_id}                 status                            -> the service's answer
//   GET  {base}{pdf_id}.lines.mmd.json  result                            -> the service's answer
//   POST /api/store_result.php          pdfid, filename, result (JSON)    -> {success, error, file_size}
//   POST /api/delete_result.php         pdfid, filename                   -> {success, error}
// Without a live session: 401; a pdf_id that is not the member's: 403.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/server/config.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"
#include "backend/server/http_fetch.h"

namespace plimora::backend {

// Member number of a live session token, or nothing.
using MemberOfSession = std::function<std::optional<long long>(Connection&, const std::string& token)>;

// What the relay sends to the recognition service.
struct ServiceCalls {
  std::function<FetchResult(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers)> get;
  std::function<FetchResult(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& file_path, const std::string& file_name, const std::string& options_json)>
      upload;
};
// libcurl with the configured CA file and time limit.
ServiceCalls service_calls(const RecognitionConfig& config);

// Where the relay answers: the path part of the service's base address ("/v3/pdf/").
std::string relay_base_path(const RecognitionConfig& config);

// The fields of /save_json_data.php with the back end's own service address and key in place of
// a "mathapi_url" that names this host's relay (`host`: the request's Host header).
std::map<std::string, std::string> with_own_service(const RecognitionConfig& config, const std::string& host,
                                                    std::map<std::string, std::string> fields);

// The member of a live session token (sessions.h).
MemberOfSession session_member_number();

class RecognitionRelay {
 public:
  RecognitionRelay(const BackendConfig& config, ConnectionPool& pool, MemberOfSession member_of, ServiceCalls calls);

  // Whether the token may upload, asked before the body is read: the member, or nothing with the
  // refusal (401 no session, 503 no service configured).
  std::optional<long long> upload_member(const std::string& token, HttpAnswer& refusal);
  // Forwards the member's PDF (a file on disk, sent as it is read) and records its pdf_id as theirs.
  HttpAnswer upload(long long member, const std::string& file_path, const std::string& file_name,
                    const std::string& options_json);
  HttpAnswer status(const std::string& token, const std::string& pdf_id);
  HttpAnswer result(const std::string& token, const std::string& pdf_id);
  HttpAnswer store_result(const std::string& token, const std::map<std::string, std::string>& fields);
  HttpAnswer delete_result(const std::string& token, const std::map<std::string, std::string>& fields);

 private:
  // The member of the token, or the 401 answer.
  std::optional<long long> member(const std::string& token, HttpAnswer& refusal);
  // The pdf_id was uploaded by the member through the relay, or one of the member's job rows names it.
  bool owns(long long member, const std::string& pdf_id);
  std::vector<std::pair<std::string, std::string>> keys() const;

  const BackendConfig& config_;
  ConnectionPool& pool_;
  MemberOfSession member_of_;
  ServiceCalls calls_;
};

}  // namespace plimora::backend
