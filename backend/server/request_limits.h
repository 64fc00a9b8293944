// Limits on request bodies, applied before a body is read: a body must state its length
// (a chunked one is answered 411 Length Required) and the length must fit its route (413).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "backend/server/http_answer.h"

namespace plimora::backend {

// The largest body any route takes (the library's own limit is set to it).
inline constexpr size_t kMaxAnyBody = 16u << 20;

// The largest body of a POST to `path`.
size_t body_limit(const std::string& gateway_path, const std::string& path);

// The answer that refuses a request before its body is read, or nothing when it may be read.
// `transfer_encoding` and `content_length` are the request's headers ("" when absent).
std::optional<HttpAnswer> refuse_body(const std::string& gateway_path, const std::string& path,
                                      const std::string& transfer_encoding, const std::string& content_length);

}  // namespace plimora::backend
