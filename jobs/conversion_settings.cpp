#include "jobs/conversion_settings.h"

#include <cctype>

namespace plimora::jobs {

namespace {
// Fields whose value is a number; the others are text (4 and 23 fixed, 24 and 30 drop-downs).
bool numeric_field(int i) { return i != 4 && i != 23 && i != 24 && i != 30; }

bool is_number(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::array<std::string, 31> default_fields() {
  std::array<std::string, 31> f;
  std::string text = kDefaultSettings;
  std::size_t start = 0;
  for (int i = 0; i < 31; ++i) {
    std::size_t colon = text.find(':', start);
    f[i] = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    start = colon == std::string::npos ? text.size() : colon + 1;
  }
  return f;
}
}  // namespace

ConversionSettings::ConversionSettings() : fields(default_fields()) {}

ConversionSettings ConversionSettings::parse(const std::string& text) {
  ConversionSettings s;
  std::size_t start = 0;
  for (int i = 0; i < 31 && start <= text.size(); ++i) {
    std::size_t colon = text.find(':', start);
    std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    start = colon == std::string::npos ? text.size() + 1 : colon + 1;
    if (i == 4 || i == 23) continue;  // fixed, ignored when read
    if (numeric_field(i) && !is_number(part)) continue;
    if (!numeric_field(i) && part.empty()) continue;
    s.fields[i] = part;
  }
  return s;
}

std::string ConversionSettings::to_string() const {
  std::string out;
  for (int i = 0; i < 31; ++i) {
    if (i) out.push_back(':');
    out += fields[i];
  }
  return out;
}

bool ConversionSettings::checked(int field) const { return number(field) == 2; }

int ConversionSettings::number(int field) const {
  return is_number(fields[field]) ? std::stoi(fields[field]) : 0;
}

void ConversionSettings::apply_to(engine::JobOptions& o, bool lite) const {
  auto bit = [this](int f) { return checked(f) ? 1 : 0; };
  o.미주 = bit(0);
  o.수수 = bit(1);
  o.영수 = bit(2);
  o.se = bit(3);
  o.c8 = bit(5);
  o.글통 = bit(6);
  o.한제 = checked(7);
  o.미뒤 = checked(8);
  o.개요 = checked(9);
  o.작페 = checked(10);
  o.용지크기 = number(11) == 1 ? "a4" : "b4";
  o.용지방향 = number(12) == 1 ? "가로" : "세로";
  o.fontz = number(13);
  o.기본글크 = number(13);
  const int columns = number(14);
  o.h단 = columns >= 1 && columns <= 4 ? columns : 2;
  o.손글 = checked(15);
  o.수1 = number(16);
  o.수2 = number(17);
  o.수3 = number(18);
  o.백실 = checked(19);
  o.이제 = bit(20);
  o.이해 = checked(21);
  o.이해d = number(22);
  o.수식글꼴 = fields[24];
  o.자동실행 = checked(26);
  o.자동종료 = checked(27);
  o.oen = checked(28);
  if (lite) {
    o.그중.reset();
    o.sp.reset();
    o.rm.reset();
  } else {
    o.그중 = checked(25);
    o.sp = checked(29);
    o.rm = fields[30];
  }
}

}  // namespace plimora::jobs
