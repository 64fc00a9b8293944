// The HTTPS server of plimora-backend: the gateway and the web endpoints on one port.
//   POST {gateway_path}                  {"sql","params","key"} -> rows or {"affected_rows","insert_id"}
//                                        (400 malformed, 401 key, 403 not allowed, 500 database)
//   GET/HEAD /json/{pdfid}.json          a result of the session's own job (or the sample job),
//                                        application/json; 400 bad name; 403 no session; 404 absent
//   POST /save_json_data.php             copy {base}{pdfid}.lines.mmd.json from the recognition service
//                                        for the session's own job (403 otherwise)
//   GET  /latex/latex_replacements.json  the replacement file
//   GET  /latex/latex_replacements.json.sig  its signature, beside it
//   POST /api/send_email_api.php         {to_email, subject, body_html, api_key} -> {success, error}
//                                        (mail_endpoint.h: who may mail whom, 403, 429)
//   POST /api/request_code.php           mail a sign-up or recovery code (codes.h)
//   POST /api/verify_code.php            a correct code -> one-time grant (codes.h)
// Sessions come as the gateway body member "session" or the header X-Plimora-Session.
// Every body must come with Content-Length (411 otherwise) within its route's limit (413:
// 1 MiB gateway, 64 KiB code and result-name forms, recognition.max_upload_bytes (200 MiB) the
// relayed PDF upload, 16 MiB otherwise), checked before the body is read (and before "100
// Continue" is sent); refused connections close.
// Connections are accepted by http_listener.h: a worker each from a pool that grows to
// max_connections, a cap per client address, deadlines for request heads and bodies, a read that
// waits 10 s ends the connection.
#pragma once

#include <memory>
#include <string>

#include "backend/server/config.h"

namespace plimora::backend {

class BackendServer {
 public:
  // Opens the database (creating the tables on first start) and prepares the routes.
  // Throws ConfigError or DatabaseError.
  explicit BackendServer(BackendConfig config);
  ~BackendServer();

  // Binds the configured address; returns the port (the chosen one when the port is 0).
  int bind();
  // Serves until stop(); call after bind().
  void run();
  // Safe from another thread.
  void stop();
  // "https" or "http".
  std::string scheme() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plimora::backend
