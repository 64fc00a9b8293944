#include "backend/server/request_limits.h"

#include <nlohmann/json.hpp>

namespace plimora::backend {

size_t body_limit(const std::string& gateway_path, const std::string& path) {
  if (path == gateway_path) return 1u << 20;
  static const char* const small[] = {"/api/request_code.php", "/api/verify_code.php", "/save_json_data.php",
                                      "/api/delete_result.php"};
  for (const char* p : small)
    if (path == p) return 64u << 10;
  return kMaxAnyBody;
}

std::optional<HttpAnswer> refuse_body(const std::string& gateway_path, const std::string& path,
                                      const std::string& transfer_encoding, const std::string& content_length) {
  if (!transfer_encoding.empty())
    return json_answer(411, nlohmann::ordered_json{{"error", "a request body must come with Content-Length"}});
  if (content_length.empty()) return std::nullopt;
  size_t limit = body_limit(gateway_path, path);
  bool digits = content_length.size() <= 12 && content_length.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoull(content_length) > limit)
    return json_answer(413, nlohmann::ordered_json{{"error", "request too large"}, {"max_bytes", limit}});
  return std::nullopt;
}

}  // namespace plimora::backend
