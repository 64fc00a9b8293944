#include "accounts/form_helpers.h"

#include <QRegularExpression>
#include <stdexcept>

namespace plimora::accounts {

void set_colour(QWidget* field, const char* colour) {
  if (field) field->setStyleSheet(QString("background-color: %1;").arg(QString::fromUtf8(colour)));
}

void reset_colour(QWidget* field) {
  if (field) field->setStyleSheet(QString());
}

QString colour_of(const QWidget* field) {
  static const QRegularExpression colour("background-color:\\s*(#[0-9A-Fa-f]{6})");
  const auto m = colour.match(field ? field->styleSheet() : QString());
  return m.hasMatch() ? m.captured(1) : QString();
}

bool has_rows(const GatewayAnswer& answer) { return answer.is_array() && !answer.empty(); }

bool has_rows(const std::optional<GatewayAnswer>& answer) { return answer && has_rows(*answer); }

std::string text_of(const GatewayAnswer& row, const char* column) {
  if (!row.is_object() || !row.contains(column)) return {};
  const auto& v = row[column];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

long long integer_of(const GatewayAnswer& row, const char* column) {
  if (!row.is_object() || !row.contains(column)) throw std::runtime_error(std::string("no column ") + column);
  const auto& v = row[column];
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_string()) return std::stoll(v.get<std::string>());
  throw std::runtime_error(std::string("column ") + column + " is not a number");
}

QString communication_failure_text() {
  return u("서버와 통신상에 문제가 있습니다.<br> 대부분의 경우 PC 또는 프로그램 재시작으로 해결이 됩니다. <br>"
           "회사내 방화벽이 문제가 있는 경우도 있습니다. 와이파이로 연결해 보는 것도 방법입니다.");
}

QString no_answer_text() { return u("서버가 응답하지 않습니다. 잠시 후 다시 시도해 주세요."); }

QString short_password_text() { return u("비밀번호는 8자 이상이어야 합니다."); }

}  // namespace plimora::accounts
