#include "engine/job_options.h"

#include <cerrno>
#include <cstdlib>
#include <variant>

namespace plimora::engine {

namespace {

using IntField = int JobOptions::*;
using BoolField = bool JobOptions::*;
using TextField = std::string JobOptions::*;
using OptBoolField = std::optional<bool> JobOptions::*;
using OptTextField = std::optional<std::string> JobOptions::*;
using Field = std::variant<IntField, BoolField, TextField, OptBoolField, OptTextField>;

struct Descriptor {
  const char* name;
  Field field;
};

const std::vector<Descriptor>& descriptors() {
  static const std::vector<Descriptor> d = {
      {"행수", &JobOptions::행수},         {"pdfid", &JobOptions::pdfid},
      {"단", &JobOptions::단},             {"fontz", &JobOptions::fontz},
      {"시작페이지", &JobOptions::시작페이지}, {"끝페이지", &JobOptions::끝페이지},
      {"미주", &JobOptions::미주},         {"용지크기", &JobOptions::용지크기},
      {"용지방향", &JobOptions::용지방향}, {"h단", &JobOptions::h단},
      {"파일명", &JobOptions::파일명},     {"se", &JobOptions::se},
      {"수수", &JobOptions::수수},         {"영수", &JobOptions::영수},
      {"글통", &JobOptions::글통},         {"c8", &JobOptions::c8},
      {"기본글크", &JobOptions::기본글크}, {"수1", &JobOptions::수1},
      {"수2", &JobOptions::수2},           {"수3", &JobOptions::수3},
      {"한제", &JobOptions::한제},         {"개요", &JobOptions::개요},
      {"작페", &JobOptions::작페},         {"손글", &JobOptions::손글},
      {"미뒤", &JobOptions::미뒤},         {"백실", &JobOptions::백실},
      {"이제", &JobOptions::이제},         {"이해", &JobOptions::이해},
      {"이해d", &JobOptions::이해d},       {"수식글꼴", &JobOptions::수식글꼴},
      {"그중", &JobOptions::그중},         {"자동실행", &JobOptions::자동실행},
      {"자동종료", &JobOptions::자동종료}, {"작업종류", &JobOptions::작업종류},
      {"oen", &JobOptions::oen},           {"sp", &JobOptions::sp},
      {"rm", &JobOptions::rm},             {"test", &JobOptions::test},
  };
  return d;
}

const Descriptor& descriptor(const std::string& name) {
  for (const auto& d : descriptors())
    if (name == d.name) return d;
  throw JobOptionsError("unknown option: " + name);
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

int parse_int(const std::string& name, const std::string& raw) {
  std::string v = trim(raw);
  if (v == "True" || v == "true") return 1;
  if (v == "False" || v == "false") return 0;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || errno == ERANGE || n < -2147483647LL || n > 2147483647LL)
    throw JobOptionsError("option " + name + " is not a whole number: " + raw);
  return static_cast<int>(n);
}

bool parse_bool(const std::string& name, const std::string& raw) {
  std::string v = trim(raw);
  if (v == "1" || v == "True" || v == "true") return true;
  if (v == "0" || v == "False" || v == "false" || v.empty()) return false;
  throw JobOptionsError("option " + name + " is not a boolean: " + raw);
}

int json_int(const std::string& name, const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) {
    long long n = v.get<long long>();
    if (n < -2147483647LL || n > 2147483647LL) throw JobOptionsError("option " + name + " is out of range");
    return static_cast<int>(n);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d != static_cast<double>(static_cast<long long>(d)) || d < -2147483647.0 || d > 2147483647.0)
      throw JobOptionsError("option " + name + " is not a whole number");
    return static_cast<int>(d);
  }
  if (v.is_string()) return parse_int(name, v.get<std::string>());
  throw JobOptionsError("option " + name + " is not a whole number");
}

bool json_bool(const std::string& name, const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<long long>() != 0;
  if (v.is_string()) return parse_bool(name, v.get<std::string>());
  throw JobOptionsError("option " + name + " is not a boolean");
}

std::string json_text(const std::string& name, const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  throw JobOptionsError("option " + name + " is not a text");
}

}  // namespace

const std::vector<std::string>& JobOptions::names() {
  static const std::vector<std::string> n = [] {
    std::vector<std::string> out;
    for (const auto& d : descriptors()) out.push_back(d.name);
    return out;
  }();
  return n;
}

void JobOptions::apply_lite_mode() {
  그중.reset();
  작업종류.reset();
  sp.reset();
  rm.reset();
  test.reset();
}

void JobOptions::set(const std::string& name, const std::string& value) {
  const Field& f = descriptor(name).field;
  if (auto p = std::get_if<IntField>(&f)) this->**p = parse_int(name, value);
  else if (auto p = std::get_if<BoolField>(&f)) this->**p = parse_bool(name, value);
  else if (auto p = std::get_if<TextField>(&f)) this->**p = value;
  else if (auto p = std::get_if<OptBoolField>(&f)) this->**p = parse_bool(name, value);
  else if (auto p = std::get_if<OptTextField>(&f)) this->**p = value;
}

void JobOptions::set(const std::string& name, const nlohmann::json& value) {
  const Field& f = descriptor(name).field;
  if (auto p = std::get_if<OptBoolField>(&f)) {
    if (value.is_null()) (this->**p).reset();
    else this->**p = json_bool(name, value);
  } else if (auto p = std::get_if<OptTextField>(&f)) {
    if (value.is_null()) (this->**p).reset();
    else this->**p = json_text(name, value);
  } else if (auto p = std::get_if<IntField>(&f)) {
    this->**p = json_int(name, value);
  } else if (auto p = std::get_if<BoolField>(&f)) {
    this->**p = json_bool(name, value);
  } else if (auto p = std::get_if<TextField>(&f)) {
    this->**p = json_text(name, value);
  }
}

JobOptions JobOptions::from_json(const nlohmann::json& object) {
  if (!object.is_object()) throw JobOptionsError("job options are not a JSON object");
  JobOptions o;
  for (auto it = object.begin(); it != object.end(); ++it) o.set(it.key(), it.value());
  return o;
}

JobOptions JobOptions::from_assignments(const std::vector<std::string>& items) {
  JobOptions o;
  for (const auto& raw : items) {
    std::string item = trim(raw);
    if (item.empty() || item[0] == '#') continue;
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) throw JobOptionsError("expected NAME=VALUE: " + item);
    o.set(trim(item.substr(0, eq)), item.substr(eq + 1));
  }
  return o;
}

nlohmann::json JobOptions::to_json() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& d : descriptors()) {
    const Field& f = d.field;
    if (auto p = std::get_if<IntField>(&f)) out[d.name] = this->**p;
    else if (auto p = std::get_if<BoolField>(&f)) out[d.name] = this->**p;
    else if (auto p = std::get_if<TextField>(&f)) out[d.name] = this->**p;
    else if (auto p = std::get_if<OptBoolField>(&f)) {
      if (this->**p) out[d.name] = *(this->**p);
    } else if (auto p = std::get_if<OptTextField>(&f)) {
      if (this->**p) out[d.name] = *(this->**p);
    }
  }
  return out;
}

}  // namespace plimora::engine
