// The HTTPS server of plimora-backend: the gateway and the web endpoints on one port.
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
