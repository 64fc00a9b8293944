// SQLite connections: one database file in WAL mode, shared by several connections.
#pragma once

#include <memory>
#include <string>

#include "backend/server/database.h"

namespace plimora::backend {

// Opens (creating when absent) the file; WAL journal, a busy wait of 10 s, foreign keys on.
std::unique_ptr<Connection> open_sqlite(const std::string& path);

}  // namespace plimora::backend
