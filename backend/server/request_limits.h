// Limits on request bodies, applied before a body is read: a body must state its length
// (a chunked one is answered 411 Length Required) and the length must fit its route (413).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "backend/server/http_answer.h"

namespace plimora::backend {

// The largest body of every route but the relayed PDF upload.
inline constexpr size_t kMaxAnyBody = 16u << 20;

struct BodyLimits {
  std::string gateway_path;               // 1 MiB
  std::vector<std::string> upload_paths;  // the relay's upload route: `upload_limit`
  size_t upload_limit = kMaxAnyBody;

  // The largest body of a request with `method` to `path`: only a POST reaches the upload
  // route, so any other method there keeps the common limit.
  size_t of(const std::string& method, const std::string& path) const;
  // The largest body of any route (the library's own limit is set to it).
  size_t largest() const;
};

// The answer that refuses a request before its body is read, or nothing when it may be read.
// `transfer_encoding` and `content_length` are the request's headers ("" when absent). A method
// whose body the library reads (POST, PUT, PATCH, DELETE) needs a length: without one the library
// would read until the client stops sending.
std::optional<HttpAnswer> refuse_body(const BodyLimits& limits, const std::string& method, const std::string& path,
                                      const std::string& transfer_encoding, const std::string& content_length);

}  // namespace plimora::backend
