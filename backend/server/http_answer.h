// What a request handler answers, independent of the HTTP library.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace plimora::backend {

struct HttpAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// JSON text of a value; invalid UTF-8 in texts is replaced rather than failing.
inline std::string json_text(const nlohmann::ordered_json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline HttpAnswer json_answer(int status, const nlohmann::ordered_json& v) { return {status, json_text(v), "application/json"}; }

inline HttpAnswer text_answer(int status, std::string text) { return {status, std::move(text), "text/plain; charset=utf-8"}; }

// Equal texts, in time that depends only on the lengths.
bool same_secret(const std::string& given, const std::string& expected);

}  // namespace plimora::backend
