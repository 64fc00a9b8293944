// The secure settings store: a token table of enciphered values (Fernet), deciphered once per
// process with a key derived from the seed phrase in SECURE_CONFIG_SEED.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plimora::config_secure {

// Key name -> value, in token-table order.
using ConfigMap = nlohmann::ordered_map<std::string, std::string>;

// The first seven characters shared by every Fernet token made from 2004 to 2038.
extern const char* const kTokenPrefix;

// Fernet primitives. The key is the URL-safe Base64 text of 32 bytes.
std::string derive_key(const std::string& seed);  // URL-safe Base64 of SHA-256(seed)
// Throws std::runtime_error with the reason on any failure (bad Base64, bad version,
// authentication, padding). No age limit.
std::string fernet_decrypt(const std::string& key, const std::string& token);
// iv_16 and timestamp fixed for test vectors; random IV and the current time otherwise.
std::string fernet_encrypt(const std::string& key, const std::string& plaintext,
                           std::optional<std::string> iv_16 = std::nullopt,
                           std::optional<long long> timestamp = std::nullopt);

// Reads a token table (a JSON object of key -> text) keeping file order; throws on failure.
ConfigMap read_token_table(const std::string& path);

class SecureConfig {
 public:
  // The cipher key is derived here; nothing is deciphered until get_config().
  SecureConfig(ConfigMap token_table, const std::string& seed);
  // The whole decrypted map, deciphered on the first call, cached afterwards.
  const ConfigMap& get_config();
  // A missing key gives `fallback`; a present key gives its value, even when empty.
  std::string get(const std::string& key, const std::string& fallback = "");

 private:
  ConfigMap table_;
  std::string key_;
  std::optional<ConfigMap> decrypted_;
};

// Where the process-wide store reads its table, unless set: the first of these folders that holds
// secure_config.json: the resource folder, the user's configuration folder ($XDG_CONFIG_HOME/plimora,
// by default ~/.config/plimora), /etc/plimora; the resource folder's file name when none does.
// An installed program (/usr/bin) reads the resource folder (/usr/share/plimora) last instead: the
// table that ships with the package is the default that /etc/plimora and the user's folder replace.
void set_token_table_path(const std::string& path);
std::string token_table_path();
std::vector<std::string> token_table_folders();
std::vector<std::string> token_table_folders(bool installed, const std::string& resources);
// The seed phrase: the environment variable SECURE_CONFIG_SEED, else the first line of the file
// "seed" beside the table; empty when neither gives one.
std::string seed_for_table(const std::string& table_path);

// The process-wide store, created on first call (reads the table and the seed variable).
// Throws std::runtime_error when the table cannot be read.
SecureConfig& get_secure_config();
std::string get_config_value(const std::string& key, const std::string& fallback = "");

// Loads the process-wide map for start-up: an unreadable table logs
// "보안 설정 로딩 오류: {e}" and gives an empty map.
ConfigMap load_at_startup();

// Forget the process-wide store (tests only).
void reset_for_tests();

// Mapping-style read-only view over the process-wide store.
class SecureEnviron {
 public:
  std::string get(const std::string& key, const std::string& fallback = "") const;
  // Fails with "'{key}' not found in secure config" when missing or empty.
  std::string operator[](const std::string& key) const;
};
extern const SecureEnviron secure_environ;

}  // namespace plimora::config_secure
