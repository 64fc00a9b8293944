#include "mail/mail_settings.h"

#include <stdexcept>

#include "core/log.h"
#include "service/service_settings.h"

namespace plimora {

namespace {

std::string value(const config_secure::ConfigMap& map, const char* key, const std::string& fallback = "") {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

int whole_number(const std::string& text) {
  if (text.empty() || text.size() > 5) throw std::runtime_error("SMTP_PORT is not a whole number: " + text);
  for (char c : text)
    if (c < '0' || c > '9') throw std::runtime_error("SMTP_PORT is not a whole number: " + text);
  return std::stoi(text);
}

std::string endpoint_of(const std::string& host) {
  return host.empty() ? std::string() : "https://" + host + "/api/send_email_api.php";
}

}  // namespace

MailSettings mail_settings_from(const config_secure::ConfigMap& map) {
  MailSettings s;
  // The service's account (EMAIL_USER, EMAIL_PASSWORD of old tables) is not read: its mail goes
  // through the back end. A deployment may give clients an account of their own.
  s.sender = value(map, "CLIENT_SMTP_USER");
  s.password = value(map, "CLIENT_SMTP_PASSWORD");
  s.smtp_host = value(map, "SMTP_SERVER");
  s.smtp_port = whole_number(value(map, "SMTP_PORT", "587"));
  s.api_key = value(map, "EMAIL_API_KEY");
  s.endpoint = endpoint_of(value(map, "FTPUR"));
  s.support = value(map, "SUPPORT_EMAIL");
  s.ca_file = service_ca_file();
  return s;
}

MailSettings load_mail_settings() {
  try {
    return mail_settings_from(config_secure::get_secure_config().get_config());
  } catch (const std::exception& e) {
    log_error(std::string("이메일 설정 로딩 오류: ") + e.what());
    MailSettings empty;
    try {
      const auto& map = config_secure::get_secure_config().get_config();
      empty.endpoint = endpoint_of(value(map, "FTPUR"));
      empty.support = value(map, "SUPPORT_EMAIL");
    } catch (...) {
    }
    empty.ca_file = service_ca_file();
    return empty;
  }
}

std::string support_address() {
  try {
    return config_secure::get_secure_config().get("SUPPORT_EMAIL");
  } catch (...) {
    return {};
  }
}

}  // namespace plimora
