#include <gtest/gtest.h>
#include <stdlib.h>

#include "service/service_settings.h"

using namespace plimora;

namespace {

TEST(ServiceSettings, StartUpCopyTakesItsKeysFromTheSettingsMap) {
  config_secure::ConfigMap map;
  map["API_URL2"] = "https://gw.example/api/sql";
  map["API_KEY"] = "key-1";
  map["MATH_AP"] = "https://math.example/v3/pdf/";
  map["APPKEY"] = "a key of the recognition service, which the client no longer holds";
  map["FTPUR"] = "files.example";
  map["SFTPPASS"] = "not copied";
  ServiceSettings s = service_settings_from(map);
  EXPECT_EQ(s.gateway_url, "https://gw.example/api/sql");
  EXPECT_EQ(s.gateway_key, "key-1");
  EXPECT_EQ(s.math_api_base, "https://math.example/v3/pdf/");
  EXPECT_EQ(s.web_host, "files.example");
  EXPECT_EQ(s.ca_file, "");
  EXPECT_EQ(service_settings_from({}).gateway_url, "");
}

TEST(ServiceSettings, TheReplacementFileKeyIsItsOwnElseTheReleaseKey) {
  struct Case {
    const char* own;
    const char* release;
    const char* expected;
  };
  const Case cases[] = {{"", "", ""}, {"", "release-key", "release-key"}, {"rules-key", "release-key", "rules-key"},
                        {"rules-key", "", "rules-key"}};
  for (const Case& c : cases) {
    config_secure::ConfigMap map;
    if (*c.own) map["RULES_PUBLIC_KEY"] = c.own;
    if (*c.release) map["UPDATE_PUBLIC_KEY"] = c.release;
    EXPECT_EQ(service_settings_from(map).rules_public_key, c.expected) << c.own << " / " << c.release;
  }
}

TEST(ServiceSettings, CaFileComesFromTheSettingsThenTheEnvironment) {
  unsetenv("PLIMORA_CA_FILE");
  set_service_settings({});
  EXPECT_EQ(service_ca_file(), "");  // the system's roots
  setenv("PLIMORA_CA_FILE", "/srv/pki/ca-bundle.pem", 1);
  EXPECT_EQ(service_ca_file(), "/srv/pki/ca-bundle.pem");
  config_secure::ConfigMap map;
  map[kCaFileKey] = "/opt/plimora/ca.pem";
  set_service_settings(service_settings_from(map));
  EXPECT_EQ(service_ca_file(), "/opt/plimora/ca.pem");
  unsetenv("PLIMORA_CA_FILE");
  set_service_settings({});
}

}  // namespace
