#include "backend/server/result_access.h"

#include <nlohmann/json.hpp>

#include "backend/server/schema.h"
#include "backend/server/server_log.h"

namespace plimora::backend {

namespace {

std::optional<SessionMember> member_of(ConnectionPool& pool, const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto lease = pool.acquire();
  return session_member(*lease, token);
}

}  // namespace

bool member_owns_job(Connection& c, long long member_number, const std::string& pdfid) {
  auto r = c.execute("SELECT 1 AS owned FROM `" + std::string(kJobTable) + "` WHERE `pdfid` = ? AND `회원고유번호` = ? LIMIT 1",
                     {pdfid, member_number});
  if (!r.rows.empty()) return true;
  // A PDF the member sent through the recognition relay (the command line keeps no job row).
  auto uploaded = c.execute("SELECT 1 AS owned FROM `" + std::string(kRecognitionOwnerTable) +
                                "` WHERE `pdfid` = ? AND `회원고유번호` = ?",
                            {pdfid, member_number});
  return !uploaded.rows.empty();
}

HttpAnswer serve_member_result(const BackendConfig& config, ConnectionPool& pool, const std::string& token,
                               const std::string& file_name) {
  auto path = result_path(config.results_dir, file_name);
  if (!path) return text_answer(400, "invalid result name\n");
  const std::string pdfid = file_name.substr(0, file_name.size() - 5);
  try {
    auto member = member_of(pool, token);
    if (!member) return text_answer(403, "session required\n");
    if (pdfid != config.sample_job_id || config.sample_job_id.empty()) {
      auto lease = pool.acquire();
      if (!member_owns_job(*lease, member->member_number, pdfid)) return text_answer(404, "not found\n");
    }
  } catch (const std::exception& e) {
    log_line(std::string("results: ") + e.what());
    return text_answer(500, "database error\n");
  }
  return serve_result(config.results_dir, file_name);
}

HttpAnswer save_member_result(const BackendConfig& config, ConnectionPool& pool, const std::string& token,
                              const std::map<std::string, std::string>& fields, const Fetcher& fetch) {
  auto refuse = [](const std::string& why) {
    return json_answer(403, nlohmann::ordered_json{{"success", false}, {"error", why}, {"file_size", 0}});
  };
  auto it = fields.find("pdfid");
  const std::string pdfid = it == fields.end() ? std::string() : it->second;
  try {
    auto member = member_of(pool, token);
    if (!member) return refuse("session required");
    // A name that is no id is refused as bad input, before anything is fetched.
    if (!valid_result_id(pdfid)) return save_json_data(config, fields, fetch);
    auto lease = pool.acquire();
    if (!member_owns_job(*lease, member->member_number, pdfid)) return refuse("not one of your jobs");
  } catch (const std::exception& e) {
    log_line(std::string("save_json_data: ") + e.what());
    return json_answer(500, nlohmann::ordered_json{{"success", false}, {"error", "database error"}, {"file_size", 0}});
  }
  return save_json_data(config, fields, fetch);
}

}  // namespace plimora::backend
