#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "core/resource_path.h"
#include "service/config_secure.h"

namespace cs = plimora::config_secure;
namespace fs = std::filesystem;

namespace {

// The published Fernet generation vector.
const std::string kSecret = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
const std::string kToken =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
const long long kVectorTime = 499162800;  // 1985-10-26T01:20:00-07:00

std::string iv_0_to_15() {
  std::string iv;
  for (int i = 0; i < 16; ++i) iv.push_back(static_cast<char>(i));
  return iv;
}

std::string b64url(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

// A correctly signed token whose ciphertext is encrypted without PKCS#7 padding.
std::string signed_token_without_padding(const std::string& key_b64, const std::string& block16) {
  std::string raw(32, '\0');
  std::string std_key = key_b64;
  for (char& c : std_key) c = c == '-' ? '+' : c == '_' ? '/' : c;
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                  reinterpret_cast<const unsigned char*>(std_key.data()), static_cast<int>(std_key.size()));
  raw.resize(32);
  std::string iv = iv_0_to_15();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(raw.data() + 16),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string ct(16, '\0');
  int len = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &len,
                    reinterpret_cast<const unsigned char*>(block16.data()), 16);
  EVP_CIPHER_CTX_free(ctx);
  std::string data("\x80\x00\x00\x00\x00\x5f\x00\x00\x00", 9);
  data += iv + ct;
  unsigned char mac[32];
  unsigned int mlen = 0;
  HMAC(EVP_sha256(), raw.data(), 16, reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &mlen);
  data.append(reinterpret_cast<char*>(mac), 32);
  return b64url(data);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Routes the log to a file of the test and restores the previous one.
class LogCapture {
 public:
  LogCapture() : previous_(plimora::log_path()) {
    path_ = fs::temp_directory_path() / ("plimora-cs-" + std::to_string(::getpid()) + ".log");
    fs::remove(path_);
    plimora::log_open(path_.string());
  }
  ~LogCapture() {
    plimora::log_open(previous_);
    fs::remove(path_);
  }
  std::string text() const { return read_file(path_); }

 private:
  std::string previous_;
  fs::path path_;
};

}  // namespace

TEST(Fernet, PublishedGenerationVector) {
  EXPECT_EQ(cs::fernet_encrypt(kSecret, "hello", iv_0_to_15(), kVectorTime), kToken);
  EXPECT_EQ(cs::fernet_decrypt(kSecret, kToken), "hello");
}

TEST(Fernet, RejectsEveryDamagedToken) {
  const std::string other_key = cs::derive_key("another seed");
  std::string tampered = kToken;
  tampered[40] = tampered[40] == 'A' ? 'B' : 'A';
  std::string bad_version = b64url(std::string("\x81") + std::string(72, 'x'));
  struct Case { std::string name, key, token, reason; };
  const Case cases[] = {
      {"tampered ciphertext", kSecret, tampered, "signature"},
      {"wrong key", other_key, kToken, "signature"},
      {"bad padding", kSecret, signed_token_without_padding(kSecret, std::string(16, '\x11')), "padding"},
      {"bad Base64 character", kSecret, "gAAAAAB!" + kToken.substr(8), "Base64"},
      {"missing Base64 padding", kSecret, kToken.substr(0, kToken.size() - 2), "Base64"},
      {"too short", kSecret, b64url(std::string("\x80") + std::string(40, 'x')), "short"},
      {"unknown version", kSecret, bad_version, "version"},
  };
  for (const auto& c : cases) {
    try {
      cs::fernet_decrypt(c.key, c.token);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(Fernet, KeyIsBase64OfSha256OfTheSeed) {
  // SHA-256("abc") = ba7816bf...15ad
  EXPECT_EQ(cs::derive_key("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0=");
  EXPECT_EQ(cs::derive_key("").size(), 44u);
  const std::string key = cs::derive_key("시드 문장");
  EXPECT_EQ(cs::fernet_decrypt(key, cs::fernet_encrypt(key, "값 ✓")), "값 ✓");
}

TEST(TokenPrefix, IsSharedByTokensFrom2004To2038) {
  const std::string key = cs::derive_key("s");
  for (long long ts : {1LL << 30, (1LL << 31) - 1, 1766000000LL})
    EXPECT_EQ(cs::fernet_encrypt(key, "x", std::nullopt, ts).substr(0, 7), cs::kTokenPrefix) << ts;
  // The 1985 vector lies before the range: its text does not carry the prefix.
  EXPECT_NE(kToken.substr(0, 7), cs::kTokenPrefix);
}

TEST(SecureConfig, DeciphersTokensAndPassesPlainValues) {
  LogCapture log;
  const std::string seed = "deployment seed";
  const std::string key = cs::derive_key(seed);
  cs::ConfigMap table;
  table["PLAIN"] = "https://example.invalid/api";
  table["EMPTY"] = "";
  table["VECTOR_1985"] = kToken;  // no prefix: returned as stored
  table["BEFORE"] = cs::fernet_encrypt(key, "first");
  table["OTHER_SEED"] = cs::fernet_encrypt(cs::derive_key("other"), "secret");
  table["BAD_UTF8"] = cs::fernet_encrypt(key, "\xff\xfe");
  table["AFTER"] = cs::fernet_encrypt(key, "last");
  cs::SecureConfig store(table, seed);
  const cs::ConfigMap& map = store.get_config();
  EXPECT_EQ(map.at("PLAIN"), "https://example.invalid/api");
  EXPECT_EQ(map.at("EMPTY"), "");
  EXPECT_EQ(map.at("VECTOR_1985"), kToken);
  EXPECT_EQ(map.at("BEFORE"), "first");
  EXPECT_EQ(map.at("OTHER_SEED"), "");
  EXPECT_EQ(map.at("BAD_UTF8"), "");
  EXPECT_EQ(map.at("AFTER"), "last");
  // Table order is kept.
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"PLAIN", "EMPTY", "VECTOR_1985", "BEFORE", "OTHER_SEED", "BAD_UTF8", "AFTER"}));

  std::string text = log.text();
  EXPECT_EQ(occurrences(text, "설정값 복호화 실패 OTHER_SEED: "), 1u);
  EXPECT_EQ(occurrences(text, "설정값 복호화 실패 BAD_UTF8: "), 1u);
  EXPECT_EQ(occurrences(text, "설정값 복호화 실패"), 2u);
  EXPECT_EQ(occurrences(text, "secret"), 0u);  // no value reaches the log

  // A second call deciphers nothing and returns the same map.
  const cs::ConfigMap* first = &map;
  EXPECT_EQ(&store.get_config(), first);
  EXPECT_EQ(occurrences(log.text(), "설정값 복호화 실패"), 2u);
}

TEST(SecureConfig, DefaultsApplyOnlyToMissingKeys) {
  cs::ConfigMap table;
  table["SMTP_PORT"] = "";
  cs::SecureConfig store(table, "x");
  EXPECT_EQ(store.get("FTPPR", "22"), "22");
  EXPECT_EQ(store.get("FTPPR"), "");
  EXPECT_EQ(store.get("SMTP_PORT", "587"), "");
}

TEST(SecureConfig, WithoutTheSeedEveryTokenReadsEmpty) {
  LogCapture log;
  const std::string key = cs::derive_key("the real seed");
  cs::ConfigMap table;
  table["API_KEY"] = cs::fernet_encrypt(key, "k");
  table["MATH_AP"] = cs::fernet_encrypt(key, "https://m/");
  cs::SecureConfig store(table, "");
  EXPECT_EQ(store.get("API_KEY"), "");
  EXPECT_EQ(store.get("MATH_AP"), "");
  EXPECT_EQ(occurrences(log.text(), "설정값 복호화 실패"), 2u);
}

class ProcessStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plimora-cs-store-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    cs::reset_for_tests();
    ::setenv("SECURE_CONFIG_SEED", "process seed", 1);
  }
  void TearDown() override {
    cs::reset_for_tests();
    ::unsetenv("SECURE_CONFIG_SEED");
    fs::remove_all(dir_);
  }
  fs::path write_table(const std::string& json) {
    fs::path p = dir_ / "secure_config.json";
    std::ofstream(p) << json;
    cs::set_token_table_path(p.string());
    return p;
  }
  fs::path dir_;
};

TEST_F(ProcessStore, EnvironViewFailsOnMissingOrEmptyValues) {
  const std::string key = cs::derive_key("process seed");
  write_table("{\"FTPUR\": \"" + cs::fernet_encrypt(key, "backend.local") + "\", \"EMPTY\": \"\"}");
  EXPECT_EQ(cs::get_config_value("FTPUR"), "backend.local");
  EXPECT_EQ(cs::secure_environ["FTPUR"], "backend.local");
  EXPECT_EQ(cs::secure_environ.get("NOPE", "d"), "d");
  for (const char* k : {"EMPTY", "NOPE"}) {
    try {
      (void)cs::secure_environ[k];
      ADD_FAILURE() << k;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + k + "' not found in secure config");
    }
  }
}

TEST_F(ProcessStore, UnreadableTableGivesEmptyMapAndOneErrorLine) {
  LogCapture log;
  write_table("{ not json");
  EXPECT_TRUE(cs::load_at_startup().empty());
  EXPECT_EQ(occurrences(log.text(), " - ERROR - 보안 설정 로딩 오류: "), 1u);
  EXPECT_EQ(cs::get_config_value("FTPUR", "fallback"), "fallback");
}

TEST_F(ProcessStore, ToolRoundTripsValuesTheStoreDeciphers) {
  const fs::path tool = fs::path(PLIMORA_BINARY_DIR) / "bin" / "plimora-config";
  const fs::path plain = dir_ / "plain.txt";
  const fs::path table = dir_ / "table.json";
  std::ofstream(plain) << "# deployment\nAPI_URL2=https://127.0.0.1:8443/gateway\n\nSFTPPASS=비밀=값\nEMPTY=\n";
  std::string cmd = "SECURE_CONFIG_SEED='process seed' '" + tool.string() + "' encrypt --seed-env SECURE_CONFIG_SEED < '" +
                    plain.string() + "' > '" + table.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string stored = read_file(table);
  EXPECT_EQ(stored.find("127.0.0.1"), std::string::npos);  // nothing in the clear
  EXPECT_EQ(stored.find("비밀"), std::string::npos);

  cs::set_token_table_path(table.string());
  EXPECT_EQ(cs::get_config_value("API_URL2"), "https://127.0.0.1:8443/gateway");
  EXPECT_EQ(cs::get_config_value("SFTPPASS"), "비밀=값");
  EXPECT_EQ(cs::get_config_value("EMPTY", "x"), "");

  // keys lists names only.
  std::string keys_cmd = "'" + tool.string() + "' keys '" + table.string() + "'";
  FILE* p = ::popen(keys_cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(out, "API_URL2\nSFTPPASS\nEMPTY\n");

  // A bad line is refused with a non-zero exit and no table.
  std::ofstream(plain) << "lower=case\n";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

namespace {

// Without a set path, the table is looked up in the resource folder, then the user's
// configuration folder, then /etc/plimora; its seed comes from the environment or from "seed"
// beside it.
TEST_F(ProcessStore, TableAndSeedFromTheUserConfigurationFolder) {
  // An empty resource folder: the build folder may hold the local deployment's table.
  struct KeepResources {
    const std::string saved = plimora::resource_dir();
    ~KeepResources() { plimora::set_resource_dir(saved); }
  } keep_resources;
  fs::create_directories(dir_ / "resources");
  plimora::set_resource_dir((dir_ / "resources").string());
  const fs::path folder = dir_ / "config" / "plimora";
  fs::create_directories(folder);
  std::ofstream(folder / "secure_config.json")
      << "{\"FTPUR\": \"" << cs::fernet_encrypt(cs::derive_key("folder seed"), "backend.local") << "\"}";
  std::ofstream(folder / "seed") << "folder seed\n";
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  ::unsetenv("SECURE_CONFIG_SEED");

  EXPECT_EQ(cs::token_table_folders().back(), "/etc/plimora");
  EXPECT_EQ(cs::token_table_path(), (folder / "secure_config.json").string());
  EXPECT_EQ(cs::get_config_value("FTPUR"), "backend.local");

  // The environment's seed comes first.
  cs::reset_for_tests();
  ::setenv("SECURE_CONFIG_SEED", "another seed", 1);
  EXPECT_EQ(cs::get_config_value("FTPUR", "none"), "");
  ::unsetenv("XDG_CONFIG_HOME");
}

// Where each layout looks, in order: the build folder's own table comes first; an installed
// program's table (in /usr/share/plimora) is the default that /etc/plimora and the user's folder replace.
TEST_F(ProcessStore, LookupOrderOfEachLayout) {
  struct Case {
    bool installed;
    const char* xdg;
    std::vector<std::string> folders;
  };
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::setenv("HOME", "/home/teacher", 1);
  const std::vector<Case> cases = {
      {false, nullptr, {"/build/bin", "/home/teacher/.config/plimora", "/etc/plimora"}},
      {true, nullptr, {"/home/teacher/.config/plimora", "/etc/plimora", "/usr/share/plimora"}},
      {true, "/xdg", {"/xdg/plimora", "/etc/plimora", "/usr/share/plimora"}},
      {true, "relative", {"/home/teacher/.config/plimora", "/etc/plimora", "/usr/share/plimora"}},
  };
  for (const Case& c : cases) {
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1); else ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(cs::token_table_folders(c.installed, c.installed ? "/usr/share/plimora" : "/build/bin"), c.folders)
        << "installed " << c.installed << ", XDG_CONFIG_HOME " << (c.xdg ? c.xdg : "unset");
  }
  ::unsetenv("XDG_CONFIG_HOME");
  if (home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
