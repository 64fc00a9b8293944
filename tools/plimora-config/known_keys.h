// The setting keys some part of the program reads. Everything in the table is public (the seed
// ships with every client), so a key outside this list is at best dead weight and at worst a
// secret that should not be there.
#pragma once

#include <algorithm>
#include <array>
#include <string>

namespace plimora::config_tool {

inline constexpr std::array<const char*, 25> kReadKeys = {
    "API_URL2",     "API_KEY",      "MATH_AP",   "APID",          "APPKEY",         "FTPUR",
    "CA_FILE",      "DNS_SERVER",   "SFTPUR",    "FTPPR",         "SFTPUSER",       "SFTPPASS",
    "SFTPPH",       "SFTPHOSTKEY",  "EMAIL_USER", "EMAIL_PASSWORD", "SMTP_SERVER",  "SMTP_PORT",
    "EMAIL_API_KEY", "SUPPORT_EMAIL", "UPDATE_PUBLIC_KEY", "HELP_URL", "HOME_URL", "CAFE_URL",
    "PICTURE_HOSTS"};

inline bool read_by_the_program(const std::string& key) {
  return std::any_of(kReadKeys.begin(), kReadKeys.end(), [&](const char* k) { return key == k; });
}

}  // namespace plimora::config_tool
