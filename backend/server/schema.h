// The back end's tables and their first rows.
#pragma once

#include <cstddef>
#include <string>

#include "backend/server/database.h"

namespace plimora::backend {

inline constexpr const char* kMemberTable = "태그Plimora회원";
inline constexpr const char* kJobTable = "태그Plimora작업목록";
inline constexpr const char* kNoticeTable = "태그Plimora공지";
inline constexpr const char* kAlertTable = "태그Plimora_알림";
inline constexpr const char* kVersionTable = "태그Plim버전관리";
inline constexpr const char* kLoopGuardTable = "태그Plimora무한";
// The back end's own tables: sessions, mailed codes, one-time grants, request counters and the
// accounts made from each device.
inline constexpr const char* kSessionTable = "태그Plimora세션";
inline constexpr const char* kCodeTable = "태그Plimora코드";
inline constexpr const char* kGrantTable = "태그Plimora승인";
inline constexpr const char* kRateTable = "태그Plimora요청수";
inline constexpr const char* kDeviceTable = "태그Plimora기기가입";
// Which member uploaded each pdf_id through the recognition relay.
inline constexpr const char* kRecognitionOwnerTable = "태그Plimora인식소유";
// Accounts that one device may create.
inline constexpr long long kAccountsPerDevice = 3;

// Creates the missing tables; when the notice table is empty, adds its ten rows; when the
// version row "Plimora" is missing, adds it with `version`. Safe to run at every start.
void create_schema(Connection& c, const std::string& version);

// The key column of a table ("" for none), for statements that address rows by key.
std::string key_column_of(const std::string& table);

// What a column holds, for checking the values of an insert.
struct ColumnShape {
  bool known = false;
  bool integer = false;
  size_t max_chars = 0;  // 0: no limit below the type's own
};
ColumnShape column_shape(const std::string& table, const std::string& column);

}  // namespace plimora::backend
