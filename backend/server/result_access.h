// Who may read and store a recognition result: a live session whose member owns a job row with
// that pdfid; the self-test's sample job (setting sample_job_id) is readable by every session.
#pragma once

#include <map>
#include <string>

#include "backend/server/config.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"
#include "backend/server/result_files.h"
#include "backend/server/sessions.h"

namespace plimora::backend {

// True when the member has a job row with this pdfid or uploaded it through the recognition
// relay. Throws DatabaseError.
bool member_owns_job(Connection& c, long long member_number, const std::string& pdfid);

// GET/HEAD /json/{name} for the session token: 403 without a live session, 404 for a result of
// somebody else's job, else serve_result. Refusals are text/plain, so a HEAD never counts them
// as a present result.
HttpAnswer serve_member_result(const BackendConfig& config, ConnectionPool& pool, const std::string& token,
                               const std::string& file_name);

// POST /save_json_data.php for the session token: 403 without a live session or for a pdfid
// that is not one of the member's jobs; else save_json_data (the back end's own recognition key
// is used only here, for a signed-in member's own job).
HttpAnswer save_member_result(const BackendConfig& config, ConnectionPool& pool, const std::string& token,
                              const std::map<std::string, std::string>& fields, const Fetcher& fetch);

}  // namespace plimora::backend
