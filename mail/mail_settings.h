// The mail settings of the settings store, read when a mail worker is built.
#pragma once

#include <string>

#include "service/config_secure.h"

namespace plimora {

struct MailSettings {
  std::string sender;     // CLIENT_SMTP_USER (never the service's own account)
  std::string password;   // CLIENT_SMTP_PASSWORD
  std::string smtp_host;  // SMTP_SERVER
  int smtp_port = 587;    // SMTP_PORT
  std::string api_key;    // EMAIL_API_KEY
  std::string endpoint;   // https://{FTPUR}/api/send_email_api.php, empty without FTPUR
  std::string support;    // SUPPORT_EMAIL
  std::string ca_file;    // the program's CA file

  // The direct route is used only with a complete account of this client's own.
  bool has_smtp_account() const { return !sender.empty() && !password.empty() && !smtp_host.empty(); }
};

// Reads the values out of a settings map. Throws std::runtime_error for a port that is not a
// whole number.
MailSettings mail_settings_from(const config_secure::ConfigMap& map);

// The process-wide store's values; a failure logs "이메일 설정 로딩 오류: {e}" and gives empty
// account values with port 587 (the support address and endpoint are still read when they can be).
MailSettings load_mail_settings();

// SUPPORT_EMAIL of the process-wide store, or empty.
std::string support_address();

}  // namespace plimora
