// The database behind the gateway: SQLite or MariaDB, the same statements on both.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace plimora::backend {

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One answer row: column name (or alias) -> value (number, text or null), in column order.
using Row = nlohmann::ordered_json;

struct StatementResult {
  bool has_rows = false;  // a query: rows holds the answer
  std::vector<Row> rows;
  long long affected_rows = 0;
  long long insert_id = 0;
};

enum class Dialect { SQLite, MariaDB };

// One open connection; used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement with its parameters bound in placeholder order (JSON null, integer,
  // floating point or text). Throws DatabaseError.
  virtual StatementResult execute(const std::string& sql, const std::vector<nlohmann::json>& params) = 0;
  // A transaction that takes the write lock at once.
  virtual void begin_write() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual Dialect dialect() const = 0;
  // False after a failure that leaves the connection unusable.
  virtual bool healthy() const { return true; }
};

// A fixed set of connections shared by the request threads.
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Connection>()>;
  ConnectionPool(Factory factory, int size);

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(&pool), conn_(std::move(c)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

   private:
    ConnectionPool* pool_;
    std::unique_ptr<Connection> conn_;
  };

  // Waits for a free connection; opens a new one when a slot has none. Throws DatabaseError.
  Lease acquire();

 private:
  void give_back(std::unique_ptr<Connection> c);

  Factory factory_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int free_slots_;
};

// A transaction that rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Connection& c) : c_(c) { c_.begin_write(); }
  ~WriteTransaction() {
    if (!done_) {
      try {
        c_.rollback();
      } catch (...) {
      }
    }
  }
  void commit() {
    c_.commit();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace plimora::backend
