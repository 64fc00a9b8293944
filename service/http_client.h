// The one HTTPS client of the program, on libcurl: GET (to memory or streamed to a file), HEAD
// with redirects followed, POST of JSON, form fields or multipart. Every request has its own
// time limit. A client (and its copies) keeps the easy handles of finished requests, so later
// requests to the same host reuse the open connection; a request takes a handle no other request
// is using, so the client may be used from several threads at once. Server certificates are
// always verified, against the CA file when one is given (each file is read once per process).
// Requests never throw: every failure is in Response::error.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plimora::http {

class HandlePool;

struct Response {
  long status = 0;            // HTTP status of the last response, 0 when none arrived
  std::string body;           // empty for HEAD and for downloads to a file
  std::string content_type;   // Content-Type of the last response
  std::string effective_url;  // address after redirects
  std::string error;          // transport failure (connection, certificate, time-out, ...)

  // A response arrived, with a status below 400.
  bool ok() const { return error.empty() && status > 0 && status < 400; }
  // The failure in one line: the transport error or "HTTP <status>".
  std::string failure() const;
};

struct RequestOptions {
  double timeout_seconds = 30;
  std::vector<std::string> headers;  // "Name: value"
  bool follow_redirects = false;     // HEAD always follows
  long long max_bytes = 0;           // get_to_file: a larger body fails the request (0: no limit)
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct FilePart {
  std::string field;         // form field name
  std::string path;          // local file
  std::string filename;      // name sent; the file's own name when empty
  std::string content_type;  // curl's guess when empty
};

class HttpClient {
 public:
  // ca_file: PEM bundle the server certificates are verified against; empty: the system's list.
  explicit HttpClient(std::string ca_file = "");

  Response get(const std::string& url, const RequestOptions& options = {}) const;
  // Streams the body into `path`, written in chunks of `chunk_bytes`. On any failure
  // (including a status of 400 or above) the file is removed.
  Response get_to_file(const std::string& url, const std::string& path, const RequestOptions& options = {},
                       std::size_t chunk_bytes = 64 * 1024) const;
  Response head(const std::string& url, const RequestOptions& options = {}) const;
  Response post_json(const std::string& url, const std::string& json_body, const RequestOptions& options = {}) const;
  Response post_form(const std::string& url, const Fields& fields, const RequestOptions& options = {}) const;
  Response post_multipart(const std::string& url, const Fields& fields, const std::vector<FilePart>& files,
                          const RequestOptions& options = {}) const;

  const std::string& ca_file() const { return ca_file_; }

 private:
  std::string ca_file_;
  std::shared_ptr<HandlePool> pool_;  // shared by copies
};

// A client using the program's CA file (service settings).
HttpClient default_client();

}  // namespace plimora::http
