#include "service/service_settings.h"

#include <atomic>
#include <cstdlib>

namespace plimora {

namespace {

std::shared_ptr<const ServiceSettings>& current() {
  static std::shared_ptr<const ServiceSettings> settings = std::make_shared<const ServiceSettings>();
  return settings;
}

std::string value_of(const config_secure::ConfigMap& map, const char* key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

ServiceSettings service_settings_from(const config_secure::ConfigMap& map) {
  ServiceSettings s;
  s.gateway_url = value_of(map, "API_URL2");
  s.gateway_key = value_of(map, "API_KEY");
  s.math_api_base = value_of(map, "MATH_AP");
  s.web_host = value_of(map, "FTPUR");
  s.picture_hosts = value_of(map, "PICTURE_HOSTS");
  s.ca_file = value_of(map, kCaFileKey);
  s.dns_server = value_of(map, "DNS_SERVER");
  s.rules_public_key = value_of(map, "RULES_PUBLIC_KEY");
  if (s.rules_public_key.empty()) s.rules_public_key = value_of(map, "UPDATE_PUBLIC_KEY");
  return s;
}

std::shared_ptr<const ServiceSettings> service_settings() { return std::atomic_load(&current()); }

void set_service_settings(ServiceSettings settings) {
  std::atomic_store(&current(), std::shared_ptr<const ServiceSettings>(
                                    std::make_shared<const ServiceSettings>(std::move(settings))));
}

std::string service_ca_file() {
  std::string file = service_settings()->ca_file;
  if (file.empty()) {
    if (const char* env = std::getenv("PLIMORA_CA_FILE")) file = env;
  }
  return file;
}

std::vector<std::string> ServiceSettings::figure_sources() const {
  std::vector<std::string> out;
  if (!math_api_base.empty()) out.push_back(math_api_base);
  std::string::size_type start = 0;
  while (start <= picture_hosts.size()) {
    auto comma = picture_hosts.find(',', start);
    if (comma == std::string::npos) comma = picture_hosts.size();
    std::string h = picture_hosts.substr(start, comma - start);
    h.erase(0, h.find_first_not_of(' '));
    h.erase(h.find_last_not_of(' ') + 1);
    if (!h.empty()) out.push_back(h);
    start = comma + 1;
  }
  if (!web_host.empty()) out.push_back(web_host);
  return out;
}

}  // namespace plimora
