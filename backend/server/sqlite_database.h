// SQLite connections: one database file in WAL mode, shared by several connections.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "backend/server/database.h"

namespace plimora::backend {

// Opens (creating when absent) the file; WAL journal, a busy wait of 10 s. Connections that
// share `write_lock` take it for every write, so writers of one process queue on the lock
// instead of SQLite's sleeping busy handler; readers never wait for it.
std::unique_ptr<Connection> open_sqlite(const std::string& path, std::shared_ptr<std::mutex> write_lock = nullptr);

}  // namespace plimora::backend
