// Process-wide service values, copied once from the settings store at start-up: the gateway
// address and key, the recognition service's base address (the back end's relay, which alone
// holds the service's key), the web server's host, the replacement file's public key, and the
// CA file that every HTTPS connection verifies server certificates against.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service/config_secure.h"

namespace plimora {

struct ServiceSettings {
  std::string gateway_url;      // API_URL2
  std::string gateway_key;      // API_KEY
  std::string math_api_base;    // MATH_AP
  std::string web_host;         // FTPUR
  std::string ca_file;          // empty: the system's root list
  std::string dns_server;       // DNS_SERVER "host:port" for the mail-domain check; empty: the system's resolver
  std::string picture_hosts;    // PICTURE_HOSTS: further hosts of the recognition service's figures, comma-separated
  std::string rules_public_key; // RULES_PUBLIC_KEY, else UPDATE_PUBLIC_KEY: signs the published replacement file

  // Where figures may come from: the recognition service's host, PICTURE_HOSTS and the back end.
  std::vector<std::string> figure_sources() const;
};

// Setting key of the CA file (optional in the token table).
inline constexpr char kCaFileKey[] = "CA_FILE";

// Reads the values out of a deciphered settings map; missing keys give empty values.
ServiceSettings service_settings_from(const config_secure::ConfigMap& map);

// The current copy (empty values until set). Safe to call from any thread.
std::shared_ptr<const ServiceSettings> service_settings();
// Replaces the copy; start-up calls it once, tests as they need.
void set_service_settings(ServiceSettings settings);

// The CA file of the current copy, or the environment variable PLIMORA_CA_FILE when the copy has
// none (local deployments and tests), or empty for the system's root list.
std::string service_ca_file();

}  // namespace plimora
