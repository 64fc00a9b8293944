// Rows of the member and job tables as the client reads them from gateway answers. Integer
// columns arrive as JSON numbers or as text; text columns may arrive as numbers or null.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace plimora {

// One row of `태그Plimora작업목록`.
struct JobRecord {
  long long 일련 = 0;
  std::string id;
  long long 회원고유번호 = 0;
  std::string pdfid;
  long long 단 = 0;
  std::string 파일명;
  std::string 작업일;
  std::string 작업종류;
  long long 페이지 = 0;
  std::string 경로;
  std::string 버전;
  std::optional<std::string> 수식제외;  // null for jobs made in normal mode
  long long 한글작업수 = 0;
  std::string 오류;                     // null and empty both read as empty
  long long 작업용량 = 0;
};

// One row of `태그Plimora회원`.
struct MemberRecord {
  long long 회원고유번호 = 0;
  std::string id;
  std::string pw;
  std::string email;
  std::string 가입일;
  std::string mac;
  std::string 설정;
  std::string 모드;
  std::string 테스트;
};

// A column as a whole number: a JSON integer, a float with no fraction, or decimal text
// (surrounding blanks allowed). Missing, null or anything else gives nullopt.
std::optional<long long> row_integer(const nlohmann::ordered_json& row, const std::string& column);
// A column as text: strings as they are, numbers and booleans in their JSON form, null and
// missing as empty.
std::string row_text(const nlohmann::ordered_json& row, const std::string& column);

// Both readers accept any JSON; what is not an object gives a record of defaults.
JobRecord job_from_row(const nlohmann::ordered_json& row);
MemberRecord member_from_row(const nlohmann::ordered_json& row);

// The rows of a query answer; a non-list answer gives no rows.
std::vector<JobRecord> jobs_from_rows(const nlohmann::ordered_json& rows);
std::vector<MemberRecord> members_from_rows(const nlohmann::ordered_json& rows);

}  // namespace plimora
