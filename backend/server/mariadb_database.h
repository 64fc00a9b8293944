// MariaDB connections through Connector/C, with server-side prepared statements.
#pragma once

#include <memory>

#include "backend/server/config.h"
#include "backend/server/database.h"

namespace plimora::backend {

// Connects with utf8mb4; throws DatabaseError.
std::unique_ptr<Connection> open_mariadb(const DatabaseConfig& config);

}  // namespace plimora::backend
