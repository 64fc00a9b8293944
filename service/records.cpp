#include "service/records.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace plimora {

using nlohmann::ordered_json;

namespace {

const ordered_json* find_column(const ordered_json& row, const std::string& column) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(column);
  return it == row.end() ? nullptr : &*it;
}

std::optional<long long> integer_from_text(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  size_t e = text.find_last_not_of(" \t\r\n");
  std::string t = text.substr(b, e - b + 1);
  size_t digits = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (digits >= t.size()) return std::nullopt;
  for (size_t i = digits; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return v;
}

long long integer_or_zero(const ordered_json& row, const char* column) {
  return row_integer(row, column).value_or(0);
}

}  // namespace

std::optional<long long> row_integer(const ordered_json& row, const std::string& column) {
  const ordered_json* v = find_column(row, column);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
    return static_cast<long long>(u);
  }
  if (v->is_number_integer()) return v->get<long long>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<long long>(d);
  }
  if (v->is_string()) return integer_from_text(v->get<std::string>());
  return std::nullopt;
}

std::string row_text(const ordered_json& row, const std::string& column) {
  const ordered_json* v = find_column(row, column);
  if (!v || v->is_null()) return "";
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

JobRecord job_from_row(const ordered_json& row) {
  JobRecord j;
  j.일련 = integer_or_zero(row, "일련");
  j.id = row_text(row, "id");
  j.회원고유번호 = integer_or_zero(row, "회원고유번호");
  j.pdfid = row_text(row, "pdfid");
  j.단 = integer_or_zero(row, "단");
  j.파일명 = row_text(row, "파일명");
  j.작업일 = row_text(row, "작업일");
  j.작업종류 = row_text(row, "작업종류");
  j.페이지 = integer_or_zero(row, "페이지");
  j.경로 = row_text(row, "경로");
  j.버전 = row_text(row, "버전");
  const ordered_json* lite = find_column(row, "수식제외");
  if (lite && !lite->is_null()) j.수식제외 = row_text(row, "수식제외");
  j.한글작업수 = integer_or_zero(row, "한글작업수");
  j.오류 = row_text(row, "오류");
  j.작업용량 = integer_or_zero(row, "작업용량");
  return j;
}

MemberRecord member_from_row(const ordered_json& row) {
  MemberRecord m;
  m.회원고유번호 = integer_or_zero(row, "회원고유번호");
  m.id = row_text(row, "id");
  m.pw = row_text(row, "pw");
  m.email = row_text(row, "email");
  m.가입일 = row_text(row, "가입일");
  m.mac = row_text(row, "mac");
  m.설정 = row_text(row, "설정");
  m.모드 = row_text(row, "모드");
  m.테스트 = row_text(row, "테스트");
  return m;
}

std::vector<JobRecord> jobs_from_rows(const ordered_json& rows) {
  std::vector<JobRecord> out;
  if (rows.is_array())
    for (const auto& r : rows) out.push_back(job_from_row(r));
  return out;
}

std::vector<MemberRecord> members_from_rows(const ordered_json& rows) {
  std::vector<MemberRecord> out;
  if (rows.is_array())
    for (const auto& r : rows) out.push_back(member_from_row(r));
  return out;
}

}  // namespace plimora
