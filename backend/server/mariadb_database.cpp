#include "backend/server/mariadb_database.h"

#include <errmsg.h>
#include <mysql.h>

#include <cstring>
#include <mutex>

namespace plimora::backend {

namespace {

std::once_flag g_library_once;

bool is_integer_type(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return true;
    default:
      return false;
  }
}

bool is_real_type(enum_field_types t) { return t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DOUBLE; }

class MariaConnection : public Connection {
 public:
  explicit MariaConnection(const DatabaseConfig& c) : config_(c) { connect(); }
  ~MariaConnection() override {
    if (db_) mysql_close(db_);
  }

  void connect() {
    const DatabaseConfig& c = config_;
    std::call_once(g_library_once, [] { mysql_library_init(0, nullptr, nullptr); });
    db_ = mysql_init(nullptr);
    if (!db_) {
      healthy_ = false;
      throw DatabaseError("mariadb: out of memory");
    }
    unsigned int timeout = 10;
    mysql_options(db_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(db_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const char* socket = c.unix_socket.empty() ? nullptr : c.unix_socket.c_str();
    // Affected rows count the rows matched, as on SQLite: an UPDATE that leaves a value as it was
    // (sign-out of an account that remembers no computer) still tells that its row matched.
    if (!mysql_real_connect(db_, socket ? nullptr : c.host.c_str(), c.user.c_str(), c.password.c_str(), c.name.c_str(),
                            socket ? 0 : static_cast<unsigned>(c.port), socket, CLIENT_FOUND_ROWS)) {
      std::string why = mysql_error(db_);
      mysql_close(db_);
      db_ = nullptr;
      healthy_ = false;
      throw DatabaseError("cannot connect to mariadb: " + why);
    }
    run_plain("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'");
    run_plain("SET SESSION time_zone='+00:00'");
  }

  StatementResult execute(const std::string& sql, const std::vector<nlohmann::json>& params) override {
    MYSQL_STMT* st = mysql_stmt_init(db_);
    if (!st) fail_connection();
    std::unique_ptr<MYSQL_STMT, my_bool (*)(MYSQL_STMT*)> guard(st, mysql_stmt_close);
    if (mysql_stmt_prepare(st, sql.c_str(), sql.size()) != 0) {
      // A connection the server dropped (restart, idle time-out) fails here, before anything
      // ran, so it is safe to connect again and prepare once more.
      unsigned int code = mysql_stmt_errno(st);
      if (code != CR_SERVER_GONE_ERROR && code != CR_SERVER_LOST) fail_statement(st, "prepare");
      guard.reset();
      mysql_close(db_);
      db_ = nullptr;
      connect();
      st = mysql_stmt_init(db_);
      if (!st) fail_connection();
      guard.reset(st);
      if (mysql_stmt_prepare(st, sql.c_str(), sql.size()) != 0) fail_statement(st, "prepare");
    }
    if (mysql_stmt_param_count(st) != params.size()) throw DatabaseError("parameter count does not match the statement");

    // Parameters: every value lives in `storage` until execution.
    std::vector<MYSQL_BIND> binds(params.size());
    std::vector<long long> ints(params.size());
    std::vector<double> reals(params.size());
    std::vector<std::string> texts(params.size());
    std::vector<unsigned long> lengths(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      MYSQL_BIND& b = binds[i];
      std::memset(&b, 0, sizeof b);
      const auto& v = params[i];
      if (v.is_null()) {
        b.buffer_type = MYSQL_TYPE_NULL;
      } else if (v.is_boolean() || v.is_number_integer()) {
        ints[i] = v.is_boolean() ? (v.get<bool>() ? 1 : 0) : v.get<long long>();
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &ints[i];
        b.is_unsigned = 0;
      } else if (v.is_number()) {
        reals[i] = v.get<double>();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &reals[i];
      } else if (v.is_string()) {
        texts[i] = v.get<std::string>();
        lengths[i] = texts[i].size();
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = texts[i].data();
        b.buffer_length = lengths[i];
        b.length = &lengths[i];
      } else {
        throw DatabaseError("parameters must be text, numbers or null");
      }
    }
    if (!binds.empty() && mysql_stmt_bind_param(st, binds.data()) != 0) fail_statement(st, "bind");
    if (mysql_stmt_execute(st) != 0) fail_statement(st, "execute");

    StatementResult result;
    MYSQL_RES* meta = mysql_stmt_result_metadata(st);
    if (!meta) {
      if (mysql_stmt_field_count(st) != 0) fail_statement(st, "metadata");
      result.affected_rows = static_cast<long long>(mysql_stmt_affected_rows(st));
      result.insert_id = static_cast<long long>(mysql_stmt_insert_id(st));
      return result;
    }
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> meta_guard(meta, mysql_free_result);
    result.has_rows = true;
    my_bool update_max = 1;
    mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max);
    if (mysql_stmt_store_result(st) != 0) fail_statement(st, "store");

    unsigned int n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> out(n);
    std::vector<std::string> buffers(n);
    std::vector<unsigned long> out_len(n);
    std::vector<my_bool> is_null(n);
    for (unsigned int c = 0; c < n; ++c) {
      std::memset(&out[c], 0, sizeof out[c]);
      buffers[c].resize(fields[c].max_length + 32);
      out[c].buffer_type = MYSQL_TYPE_STRING;
      out[c].buffer = buffers[c].data();
      out[c].buffer_length = buffers[c].size();
      out[c].length = &out_len[c];
      out[c].is_null = &is_null[c];
    }
    if (mysql_stmt_bind_result(st, out.data()) != 0) fail_statement(st, "bind result");
    for (;;) {
      int rc = mysql_stmt_fetch(st);
      if (rc == MYSQL_NO_DATA) break;
      if (rc == 1) fail_statement(st, "fetch");
      Row row = Row::object();
      for (unsigned int c = 0; c < n; ++c) {
        std::string name(fields[c].name, fields[c].name_length);
        if (is_null[c]) {
          row[name] = nullptr;
          continue;
        }
        std::string text(buffers[c].data(), std::min<size_t>(out_len[c], buffers[c].size()));
        if (is_integer_type(fields[c].type)) {
          row[name] = (fields[c].flags & UNSIGNED_FLAG) ? nlohmann::json(std::stoull(text)) : nlohmann::json(std::stoll(text));
        } else if (is_real_type(fields[c].type)) {
          row[name] = std::stod(text);
        } else {
          row[name] = text;
        }
      }
      result.rows.push_back(std::move(row));
    }
    return result;
  }

  void begin_write() override { run_plain("START TRANSACTION"); }
  void commit() override { run_plain("COMMIT"); }
  void rollback() override { run_plain("ROLLBACK"); }
  Dialect dialect() const override { return Dialect::MariaDB; }
  bool healthy() const override { return healthy_; }

 private:
  [[noreturn]] void fail_connection() {
    healthy_ = false;
    throw DatabaseError(std::string("mariadb: ") + mysql_error(db_));
  }
  [[noreturn]] void fail_statement(MYSQL_STMT* st, const char* step) {
    unsigned int code = mysql_stmt_errno(st);
    // Client-side errors (2000-2999) mean the connection is gone or broken.
    if (code >= 2000 && code < 3000) healthy_ = false;
    throw DatabaseError(std::string("mariadb ") + step + ": " + mysql_stmt_error(st));
  }
  void run_plain(const char* sql) {
    if (mysql_query(db_, sql) != 0) {
      unsigned int code = mysql_errno(db_);
      if (code >= 2000 && code < 3000) healthy_ = false;
      throw DatabaseError(std::string(sql) + ": " + mysql_error(db_));
    }
  }

  DatabaseConfig config_;
  MYSQL* db_ = nullptr;
  bool healthy_ = true;
};

}  // namespace

std::unique_ptr<Connection> open_mariadb(const DatabaseConfig& config) { return std::make_unique<MariaConnection>(config); }

}  // namespace plimora::backend
