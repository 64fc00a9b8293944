#include "backend/server/schema.h"

#include <algorithm>
#include <vector>

namespace plimora::backend {

namespace {

struct TableDef {
  const char* name;
  const char* key;  // auto-numbered key column, or nullptr
  // Other columns: name and type for SQLite / MariaDB.
  std::vector<std::tuple<const char*, const char*, const char*>> columns;
};

// Text columns that are compared in conditions are VARCHAR on MariaDB so that they can be indexed.
const std::vector<TableDef>& tables() {
  static const std::vector<TableDef> defs = {
      {kMemberTable,
       "회원고유번호",
       {{"id", "TEXT", "VARCHAR(191)"},
        {"pw", "TEXT", "VARCHAR(255)"},
        {"email", "TEXT", "VARCHAR(191)"},
        {"가입일", "TEXT", "DATE NULL"},
        {"mac", "TEXT DEFAULT ''", "VARCHAR(64) DEFAULT ''"},
        {"설정", "TEXT DEFAULT ''", "TEXT DEFAULT ''"},
        {"모드", "TEXT DEFAULT ''", "VARCHAR(16) DEFAULT ''"},
        {"저장형식", "TEXT DEFAULT ''", "VARCHAR(8) DEFAULT ''"},
        {"테스트", "TEXT", "VARCHAR(16) NULL"}}},
      {kJobTable,
       "일련",
       {{"id", "TEXT", "VARCHAR(191)"},
        {"회원고유번호", "INTEGER", "BIGINT"},
        {"pdfid", "TEXT", "VARCHAR(191)"},
        {"단", "INTEGER DEFAULT 0", "INT DEFAULT 0"},
        {"파일명", "TEXT", "TEXT"},
        {"작업일", "TEXT", "DATE NULL"},
        {"작업종류", "TEXT", "VARCHAR(32)"},
        {"페이지", "INTEGER DEFAULT 0", "INT DEFAULT 0"},
        {"경로", "TEXT", "TEXT"},
        {"버전", "TEXT", "VARCHAR(64)"},
        {"수식제외", "TEXT", "VARCHAR(16) NULL"},
        {"한글작업수", "INTEGER DEFAULT 0", "INT DEFAULT 0"},
        {"오류", "TEXT", "VARCHAR(32) NULL"},
        {"작업용량", "INTEGER DEFAULT 0", "BIGINT DEFAULT 0"}}},
      {kNoticeTable, "일련", {{"공지", "TEXT DEFAULT ''", "TEXT DEFAULT ''"}, {"링크", "TEXT DEFAULT ''", "TEXT DEFAULT ''"}, {"이미지주소", "TEXT DEFAULT ''", "TEXT DEFAULT ''"}}},
      {kAlertTable,
       "idd",
       {{"id", "TEXT", "VARCHAR(191)"},
        {"알림", "TEXT", "TEXT"},
        {"링크", "TEXT DEFAULT ''", "TEXT DEFAULT ''"},
        {"확인", "INTEGER DEFAULT 0", "INT DEFAULT 0"}}},
      {kVersionTable, nullptr, {{"프로그램명", "TEXT PRIMARY KEY", "VARCHAR(64) PRIMARY KEY"}, {"버전", "TEXT", "VARCHAR(64)"}, {"경로", "TEXT DEFAULT ''", "TEXT DEFAULT ''"}}},
      {kLoopGuardTable, "일련", {{"pdfid", "TEXT", "VARCHAR(191)"}, {"id", "TEXT", "VARCHAR(16)"}}},
      {kRecognitionOwnerTable, nullptr, {{"pdfid", "TEXT PRIMARY KEY", "VARCHAR(128) PRIMARY KEY"}, {"회원고유번호", "INTEGER", "BIGINT"}}},
      {kSessionTable,
       nullptr,
       {{"token_hash", "TEXT PRIMARY KEY", "CHAR(64) PRIMARY KEY"},
        {"회원고유번호", "INTEGER", "BIGINT"},
        {"expires", "INTEGER", "BIGINT"},
        {"checked_until", "INTEGER DEFAULT 0", "BIGINT DEFAULT 0"}}},
      {kCodeTable,
       nullptr,
       {{"code_key", "TEXT PRIMARY KEY", "VARCHAR(255) PRIMARY KEY"},
        {"salt", "TEXT", "CHAR(32)"},
        {"code_hash", "TEXT", "CHAR(64)"},
        {"expires", "INTEGER", "BIGINT"},
        {"tries_left", "INTEGER", "INT"}}},
      {kGrantTable,
       nullptr,
       {{"grant_hash", "TEXT PRIMARY KEY", "CHAR(64) PRIMARY KEY"},
        {"purpose", "TEXT", "VARCHAR(16)"},
        {"email", "TEXT", "VARCHAR(191)"},
        {"expires", "INTEGER", "BIGINT"}}},
      {kRateTable,
       nullptr,
       {{"bucket", "TEXT PRIMARY KEY", "VARCHAR(255) PRIMARY KEY"}, {"window_start", "INTEGER", "BIGINT"}, {"hits", "INTEGER", "INT"}}},
      {kDeviceTable, "일련", {{"device_hash", "TEXT", "CHAR(64)"}, {"회원고유번호", "INTEGER", "BIGINT"}}},
  };
  return defs;
}

struct IndexDef {
  const char* name;
  const char* table;
  const char* columns;
  bool unique;
};

// A login name belongs to one account: sign-in and every member statement address it by `id`.
const IndexDef kIndexes[] = {
    {"member_id", kMemberTable, "`id`", true},
    {"member_mac", kMemberTable, "`mac`", false},
    {"job_owner", kJobTable, "`id`, `회원고유번호`", false},
    {"job_pdfid", kJobTable, "`pdfid`", false},
    {"alert_user", kAlertTable, "`id`", false},
    {"session_member", kSessionTable, "`회원고유번호`", false},
    {"device_signup", kDeviceTable, "`device_hash`", false},
};

std::string create_table_sql(const TableDef& t, Dialect d) {
  bool lite = d == Dialect::SQLite;
  std::string sql = "CREATE TABLE IF NOT EXISTS `" + std::string(t.name) + "` (";
  bool first = true;
  if (t.key) {
    sql += "`" + std::string(t.key) + "` " + (lite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY");
    first = false;
  }
  for (const auto& [name, lite_type, maria_type] : t.columns) {
    if (!first) sql += ", ";
    first = false;
    sql += "`" + std::string(name) + "` " + (lite ? lite_type : maria_type);
  }
  sql += ")";
  if (!lite) sql += " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin";
  return sql;
}

// Notice rows by position: 1 sign-up page, 2 sign-in page, 3 main page, 4-8 reserved,
// 9 event link and banner, 10 lite-mode banner.
const char* const kNotices[10] = {
    "회원가입 후 바로 PDF 변환을 시작할 수 있습니다.",
    "Plimora에 오신 것을 환영합니다.",
    "PDF를 올리면 수식이 살아 있는 한글 문서로 바꿔 드립니다.",
    "", "", "", "", "", "", "",
};

}  // namespace

std::string key_column_of(const std::string& table) {
  for (const auto& t : tables())
    if (table == t.name) return t.key ? t.key : "";
  return "";
}

ColumnShape column_shape(const std::string& table, const std::string& column) {
  ColumnShape shape;
  for (const auto& t : tables()) {
    if (table != t.name) continue;
    for (const auto& [name, lite_type, maria_type] : t.columns) {
      if (column != name) continue;
      shape.known = true;
      shape.integer = std::string(lite_type).rfind("INTEGER", 0) == 0;
      const std::string maria = maria_type;
      if (maria.rfind("VARCHAR(", 0) == 0 || maria.rfind("CHAR(", 0) == 0)
        shape.max_chars = std::stoul(maria.substr(maria.find('(') + 1));
    }
  }
  return shape;
}

namespace {

// Columns added since a table was made (a database of an earlier version) are added to it.
void add_missing_columns(Connection& c, const TableDef& t) {
  const bool lite = c.dialect() == Dialect::SQLite;
  auto present = lite ? c.execute("SELECT `name` AS `column_name` FROM pragma_table_info(?)", {t.name})
                      : c.execute("SELECT `column_name` AS `column_name` FROM information_schema.columns "
                                  "WHERE table_schema = DATABASE() AND table_name = ?",
                                  {t.name});
  std::vector<std::string> names;
  for (const auto& row : present.rows) names.push_back(row.at("column_name").get<std::string>());
  for (const auto& [name, lite_type, maria_type] : t.columns) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    c.execute("ALTER TABLE `" + std::string(t.name) + "` ADD COLUMN `" + name + "` " + (lite ? lite_type : maria_type), {});
  }
}

}  // namespace

void create_schema(Connection& c, const std::string& version) {
  for (const auto& t : tables()) {
    c.execute(create_table_sql(t, c.dialect()), {});
    add_missing_columns(c, t);
  }
  for (const auto& ix : kIndexes) {
    if (c.dialect() == Dialect::SQLite) {
      c.execute(std::string(ix.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") + " IF NOT EXISTS `" + ix.name + "` ON `" + ix.table + "` (" + ix.columns + ")", {});
    } else {
      auto found = c.execute("SELECT 1 FROM information_schema.statistics WHERE table_schema = DATABASE() AND table_name = ? AND index_name = ?",
                             {ix.table, ix.name});
      if (found.rows.empty())
        c.execute(std::string(ix.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") + " `" + ix.name + "` ON `" + ix.table + "` (" + ix.columns + ")", {});
    }
  }
  WriteTransaction tx(c);
  auto notices = c.execute("SELECT COUNT(*) AS n FROM `" + std::string(kNoticeTable) + "`", {});
  if (notices.rows.at(0).at("n").get<long long>() == 0) {
    for (const char* text : kNotices)
      c.execute("INSERT INTO `" + std::string(kNoticeTable) + "` (`공지`, `링크`, `이미지주소`) VALUES (?, '', '')", {text});
  }
  auto row = c.execute("SELECT `버전` FROM `" + std::string(kVersionTable) + "` WHERE `프로그램명` = ?", {"Plimora"});
  if (row.rows.empty())
    c.execute("INSERT INTO `" + std::string(kVersionTable) + "` (`프로그램명`, `버전`, `경로`) VALUES (?, ?, '')", {"Plimora", version});
  tx.commit();
}

}  // namespace plimora::backend
