// The setting keys some part of the program reads. Everything in the table is public (the seed
// ships with every client), so a key outside this list is at best dead weight and at worst a
// secret that should not be there.
#pragma once

#include <algorithm>
#include <array>
#include <string>

namespace plimora::config_tool {

// Not here on purpose: the recognition service's APID/APPKEY (the back end relays recognition
// with its own key) and the service's mail account EMAIL_USER/EMAIL_PASSWORD (mail goes through
// the back end); a client-own mail account has names of its own.
inline constexpr std::array<const char*, 24> kReadKeys = {
    "API_URL2",     "API_KEY",       "MATH_AP",          "FTPUR",          "CA_FILE",
    "DNS_SERVER",   "SFTPUR",        "FTPPR",            "SFTPUSER",       "SFTPPASS",
    "SFTPPH",       "SFTPHOSTKEY",   "CLIENT_SMTP_USER", "CLIENT_SMTP_PASSWORD", "SMTP_SERVER",
    "SMTP_PORT",    "EMAIL_API_KEY", "SUPPORT_EMAIL",    "UPDATE_PUBLIC_KEY", "RULES_PUBLIC_KEY",
    "HELP_URL",     "HOME_URL",      "CAFE_URL",         "PICTURE_HOSTS"};

inline bool read_by_the_program(const std::string& key) {
  return std::any_of(kReadKeys.begin(), kReadKeys.end(), [&](const char* k) { return key == k; });
}

}  // namespace plimora::config_tool
