#include "backend/server/request_limits.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace plimora::backend {

size_t BodyLimits::of(const std::string& method, const std::string& path) const {
  if (path == gateway_path) return 1u << 20;
  static const char* const small[] = {"/api/request_code.php", "/api/verify_code.php", "/save_json_data.php",
                                      "/api/delete_result.php"};
  for (const char* p : small)
    if (path == p) return 64u << 10;
  if (method == "POST" && std::find(upload_paths.begin(), upload_paths.end(), path) != upload_paths.end())
    return upload_limit;
  return kMaxAnyBody;
}

size_t BodyLimits::largest() const { return upload_paths.empty() ? kMaxAnyBody : std::max(kMaxAnyBody, upload_limit); }

std::optional<HttpAnswer> refuse_body(const BodyLimits& limits, const std::string& method, const std::string& path,
                                      const std::string& transfer_encoding, const std::string& content_length) {
  const bool has_body = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
  if (!transfer_encoding.empty() || (has_body && content_length.empty()))
    return json_answer(411, nlohmann::ordered_json{{"error", "a request body must come with Content-Length"}});
  if (content_length.empty()) return std::nullopt;
  size_t limit = limits.of(method, path);
  bool digits = content_length.size() <= 12 && content_length.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoull(content_length) > limit)
    return json_answer(413, nlohmann::ordered_json{{"error", "request too large"}, {"max_bytes", limit}});
  return std::nullopt;
}

}  // namespace plimora::backend
