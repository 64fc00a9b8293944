#include "service/config_secure.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "core/log.h"
#include "core/resource_path.h"
#include "core/ustring.h"

namespace plimora::config_secure {

const char* const kTokenPrefix = "gAAAAAB";

namespace {

constexpr unsigned char kVersion = 0x80;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMac = 32;
constexpr std::size_t kHeader = 1 + 8 + 16;

std::string b64url_encode(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

// Strict URL-safe Base64 with padding, as Fernet writes it.
bool b64url_decode(const std::string& text, std::string& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::string std_alphabet = text;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < std_alphabet.size(); ++i) {
    char& c = std_alphabet[i];
    if (c == '=') {
      if (i + 2 < std_alphabet.size()) return false;
      ++pad;
      continue;
    }
    if (pad) return false;
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  out.assign(3 * std_alphabet.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(std_alphabet.data()),
                          static_cast<int>(std_alphabet.size()));
  if (n < 0) return false;
  out.resize(static_cast<std::size_t>(n) - pad);  // EVP_DecodeBlock counts the padding as bytes
  return true;
}

struct Keys {
  std::string signing;     // first 16 bytes
  std::string encryption;  // last 16 bytes
};

Keys split_key(const std::string& key) {
  std::string raw;
  if (!b64url_decode(key, raw) || raw.size() != 32)
    throw std::runtime_error("Fernet key must be 32 url-safe base64-encoded bytes");
  return Keys{raw.substr(0, 16), raw.substr(16)};
}

std::string hmac_sha256(const std::string& key, const std::string& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &len);
  return std::string(reinterpret_cast<char*>(mac), len);
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

std::string aes_cbc(bool encrypt, const std::string& key, const std::string& iv, const std::string& in) {
  CipherCtx c;
  if (!c.ctx || EVP_CipherInit_ex(c.ctx, EVP_aes_128_cbc(), nullptr,
                                  reinterpret_cast<const unsigned char*>(key.data()),
                                  reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1)
    throw std::runtime_error("AES-128-CBC is not available");
  std::string out(in.size() + kBlock, '\0');
  int len1 = 0, len2 = 0;
  if (EVP_CipherUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len1,
                       reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + len1, &len2) != 1)
    throw std::runtime_error(encrypt ? "encryption failed" : "invalid token: bad padding");
  out.resize(static_cast<std::size_t>(len1 + len2));
  return out;
}

bool valid_utf8(const std::string& s) { return to_utf8(from_utf8(s)) == s; }

}  // namespace

std::string derive_key(const std::string& seed) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), digest);
  return b64url_encode(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string fernet_decrypt(const std::string& key, const std::string& token) {
  const Keys keys = split_key(key);
  std::string data;
  if (!b64url_decode(token, data)) throw std::runtime_error("invalid token: not URL-safe Base64");
  if (data.empty() || static_cast<unsigned char>(data[0]) != kVersion)
    throw std::runtime_error("invalid token: unknown version");
  if (data.size() < kHeader + kBlock + kMac) throw std::runtime_error("invalid token: too short");
  const std::string signed_part = data.substr(0, data.size() - kMac);
  const std::string mac = data.substr(data.size() - kMac);
  const std::string expected = hmac_sha256(keys.signing, signed_part);
  if (CRYPTO_memcmp(mac.data(), expected.data(), kMac) != 0)
    throw std::runtime_error("invalid token: signature does not match");
  const std::string iv = data.substr(9, 16);
  const std::string ciphertext = signed_part.substr(kHeader);
  if (ciphertext.size() % kBlock != 0) throw std::runtime_error("invalid token: ciphertext length");
  std::string plain = aes_cbc(false, keys.encryption, iv, ciphertext);
  if (!valid_utf8(plain)) throw std::runtime_error("deciphered value is not UTF-8");
  return plain;
}

std::string fernet_encrypt(const std::string& key, const std::string& plaintext,
                           std::optional<std::string> iv_16, std::optional<long long> timestamp) {
  const Keys keys = split_key(key);
  std::string iv;
  if (iv_16) {
    if (iv_16->size() != 16) throw std::runtime_error("IV must be 16 bytes");
    iv = *iv_16;
  } else {
    iv.assign(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16) != 1)
      throw std::runtime_error("no random bytes for the IV");
  }
  long long ts = timestamp ? *timestamp
                           : std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
  std::string data(1, static_cast<char>(kVersion));
  for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<char>((ts >> shift) & 0xFF));
  data += iv;
  data += aes_cbc(true, keys.encryption, iv, plaintext);
  data += hmac_sha256(keys.signing, data);
  return b64url_encode(data);
}

ConfigMap read_token_table(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(buf.str());  // throws on bad JSON
  if (!doc.is_object()) throw std::runtime_error(path + ": not a JSON object");
  ConfigMap table;
  for (auto& [k, v] : doc.items()) {
    if (!v.is_string()) throw std::runtime_error(path + ": value of " + k + " is not text");
    table[k] = v.get<std::string>();
  }
  return table;
}

SecureConfig::SecureConfig(ConfigMap token_table, const std::string& seed)
    : table_(std::move(token_table)), key_(derive_key(seed)) {}

const ConfigMap& SecureConfig::get_config() {
  if (decrypted_) return *decrypted_;
  ConfigMap map;
  for (const auto& [name, stored] : table_) {
    if (stored.compare(0, 7, kTokenPrefix) != 0) {
      map[name] = stored;
      continue;
    }
    try {
      map[name] = fernet_decrypt(key_, stored);
    } catch (const std::exception& e) {
      map[name] = "";
      log_warning("설정값 복호화 실패 " + name + ": " + e.what());
    }
  }
  decrypted_ = std::move(map);
  return *decrypted_;
}

std::string SecureConfig::get(const std::string& key, const std::string& fallback) {
  const ConfigMap& map = get_config();
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

namespace {
std::mutex g_mutex;
std::unique_ptr<SecureConfig> g_store;
std::string g_table_path;
std::string g_load_error;
}  // namespace

void set_token_table_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_table_path = path;
}

std::vector<std::string> token_table_folders(bool installed, const std::string& resources) {
  std::vector<std::string> out;
  if (!installed) out.push_back(resources);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
    out.push_back(std::string(xdg) + "/plimora");
  else if (const char* home = std::getenv("HOME"); home && *home)
    out.push_back(std::string(home) + "/.config/plimora");
  out.push_back("/etc/plimora");
  // The package's own table is the default that the machine's and the user's replace.
  if (installed) out.push_back(resources);
  return out;
}

std::vector<std::string> token_table_folders() { return token_table_folders(installed_layout(), resource_dir()); }

std::string token_table_path() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_table_path.empty()) return g_table_path;
  }
  for (const std::string& folder : token_table_folders()) {
    const std::string candidate = folder + "/secure_config.json";
    if (std::ifstream(candidate).good()) return candidate;
  }
  return resource_path("secure_config.json");
}

std::string seed_for_table(const std::string& table_path) {
  if (const char* seed = std::getenv("SECURE_CONFIG_SEED"); seed && *seed) return seed;
  const auto slash = table_path.find_last_of('/');
  std::ifstream in(slash == std::string::npos ? std::string("seed") : table_path.substr(0, slash + 1) + "seed");
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

SecureConfig& get_secure_config() {
  const std::string path = token_table_path();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_store) {
    ConfigMap table;
    try {
      table = read_token_table(path);
    } catch (const std::exception& e) {
      g_load_error = e.what();  // reported once by load_at_startup; the store stays empty
    }
    g_store = std::make_unique<SecureConfig>(std::move(table), seed_for_table(path));
  }
  return *g_store;
}

std::string get_config_value(const std::string& key, const std::string& fallback) {
  return get_secure_config().get(key, fallback);
}

ConfigMap load_at_startup() {
  if (EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr)) {
    EVP_CIPHER_free(aes);
  } else {
    std::fprintf(stderr, "config_secure: the cipher facility (OpenSSL AES-128-CBC) is required\n");
    log_error("보안 설정 모듈을 가져올 수 없습니다: AES-128-CBC is not available");
    return {};
  }
  try {
    SecureConfig& store = get_secure_config();
    std::string error;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      error = g_load_error;
    }
    if (!error.empty()) {
      log_error("보안 설정 로딩 오류: " + error);
      return {};
    }
    return store.get_config();
  } catch (const std::exception& e) {
    log_error(std::string("보안 설정 로딩 오류: ") + e.what());
    return {};
  }
}

void reset_for_tests() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_store.reset();
  g_table_path.clear();
  g_load_error.clear();
}

std::string SecureEnviron::get(const std::string& key, const std::string& fallback) const {
  return get_config_value(key, fallback);
}

std::string SecureEnviron::operator[](const std::string& key) const {
  std::string value = get_config_value(key);
  if (value.empty()) throw std::out_of_range("'" + key + "' not found in secure config");
  return value;
}

const SecureEnviron secure_environ{};

}  // namespace plimora::config_secure
