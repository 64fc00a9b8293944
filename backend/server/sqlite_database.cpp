#include "backend/server/sqlite_database.h"

#include <sqlite3.h>

namespace plimora::backend {

namespace {

class SqliteConnection : public Connection {
 public:
  SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> write_lock) : write_lock_(std::move(write_lock)) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    // WAL keeps every committed transaction across a crash of the process; NORMAL syncs at
    // checkpoints, which only a power loss can undo.
    run_plain("PRAGMA journal_mode=WAL");
    run_plain("PRAGMA synchronous=NORMAL");
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  StatementResult execute(const std::string& sql, const std::vector<nlohmann::json>& params) override {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK) fail("prepare");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    if (!st) throw DatabaseError("empty statement");
    if (static_cast<size_t>(sqlite3_bind_parameter_count(st)) != params.size())
      throw DatabaseError("parameter count does not match the statement");
    for (size_t i = 0; i < params.size(); ++i) bind(st, static_cast<int>(i + 1), params[i]);

    // Outside a transaction a writing statement holds the process's write lock while it runs.
    std::unique_lock<std::mutex> writing;
    if (write_lock_ && !tx_lock_.owns_lock() && !sqlite3_stmt_readonly(st)) writing = std::unique_lock<std::mutex>(*write_lock_);

    StatementResult result;
    int columns = sqlite3_column_count(st);
    result.has_rows = columns > 0;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail("step");
      Row row = Row::object();
      for (int c = 0; c < columns; ++c) row[sqlite3_column_name(st, c)] = column_value(st, c);
      result.rows.push_back(std::move(row));
    }
    if (!result.has_rows) {
      result.affected_rows = sqlite3_changes64(db_);
      result.insert_id = sqlite3_last_insert_rowid(db_);
    }
    return result;
  }

  void begin_write() override {
    if (write_lock_) tx_lock_ = std::unique_lock<std::mutex>(*write_lock_);
    try {
      run_plain("BEGIN IMMEDIATE");
    } catch (...) {
      if (tx_lock_.owns_lock()) tx_lock_.unlock();
      throw;
    }
  }
  void commit() override {
    run_plain("COMMIT");
    if (tx_lock_.owns_lock()) tx_lock_.unlock();
  }
  void rollback() override {
    struct Unlock {
      std::unique_lock<std::mutex>& l;
      ~Unlock() {
        if (l.owns_lock()) l.unlock();
      }
    } unlock{tx_lock_};
    run_plain("ROLLBACK");
  }
  Dialect dialect() const override { return Dialect::SQLite; }

 private:
  [[noreturn]] void fail(const char* step) { throw DatabaseError(std::string("sqlite ") + step + ": " + sqlite3_errmsg(db_)); }

  void run_plain(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : "unknown error";
      sqlite3_free(err);
      throw DatabaseError(std::string(sql) + ": " + why);
    }
  }

  void bind(sqlite3_stmt* st, int index, const nlohmann::json& v) {
    int rc;
    if (v.is_null()) {
      rc = sqlite3_bind_null(st, index);
    } else if (v.is_boolean()) {
      rc = sqlite3_bind_int64(st, index, v.get<bool>() ? 1 : 0);
    } else if (v.is_number_integer()) {
      rc = sqlite3_bind_int64(st, index, v.get<long long>());
    } else if (v.is_number()) {
      rc = sqlite3_bind_double(st, index, v.get<double>());
    } else if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else {
      throw DatabaseError("parameters must be text, numbers or null");
    }
    if (rc != SQLITE_OK) fail("bind");
  }

  static nlohmann::json column_value(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        return static_cast<long long>(sqlite3_column_int64(st, c));
      case SQLITE_FLOAT:
        return sqlite3_column_double(st, c);
      case SQLITE_NULL:
        return nullptr;
      default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
      }
    }
  }

  sqlite3* db_ = nullptr;
  std::shared_ptr<std::mutex> write_lock_;
  std::unique_lock<std::mutex> tx_lock_;  // held from begin_write() to commit() or rollback()
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& path, std::shared_ptr<std::mutex> write_lock) {
  return std::make_unique<SqliteConnection>(path, std::move(write_lock));
}

}  // namespace plimora::backend
