#include "app/release_manifest.h"

#include <sodium.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "app/sodium_text.h"

namespace plimora::release {

namespace {

bool hex_digest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

std::string manifest_json(const Manifest& m) {
  nlohmann::ordered_json j = {{"version", m.version},           {"archive", m.archive},
                              {"archive_sha256", m.archive_sha256}, {"archive_size", m.archive_size},
                              {"updater", m.updater},           {"updater_sha256", m.updater_sha256},
                              {"updater_size", m.updater_size}};
  return j.dump(2) + "\n";
}

std::optional<Manifest> open_signed(const std::string& signed_bytes, const std::string& public_key_base64,
                                    std::string& why) {
  ensure_sodium();
  auto key = from_base64(public_key_base64);
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
    why = "업데이트 공개 키(UPDATE_PUBLIC_KEY)가 설정되지 않았거나 올바르지 않습니다.";
    return std::nullopt;
  }
  if (signed_bytes.size() < crypto_sign_BYTES) {
    why = "업데이트 서명 파일이 손상되었습니다.";
    return std::nullopt;
  }
  std::string text(signed_bytes.size() - crypto_sign_BYTES, '\0');
  unsigned long long n = 0;
  if (crypto_sign_open(reinterpret_cast<unsigned char*>(text.data()), &n,
                       reinterpret_cast<const unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                       reinterpret_cast<const unsigned char*>(key->data())) != 0) {
    why = "업데이트 서명이 올바르지 않습니다.";
    return std::nullopt;
  }
  text.resize(static_cast<size_t>(n));
  auto j = nlohmann::json::parse(text, nullptr, false);
  Manifest m;
  try {
    if (!j.is_object()) throw std::runtime_error("not an object");
    m.version = j.at("version").get<std::string>();
    m.archive = j.at("archive").get<std::string>();
    m.archive_sha256 = j.at("archive_sha256").get<std::string>();
    m.archive_size = j.at("archive_size").get<long long>();
    m.updater = j.at("updater").get<std::string>();
    m.updater_sha256 = j.at("updater_sha256").get<std::string>();
    m.updater_size = j.at("updater_size").get<long long>();
  } catch (const std::exception&) {
    why = "업데이트 정보 파일의 형식이 올바르지 않습니다.";
    return std::nullopt;
  }
  if (m.version.empty() || !plain_file_name(m.archive) || !plain_file_name(m.updater) || !hex_digest(m.archive_sha256) ||
      !hex_digest(m.updater_sha256) || m.archive_size <= 0 || m.updater_size <= 0) {
    why = "업데이트 정보 파일의 형식이 올바르지 않습니다.";
    return std::nullopt;
  }
  return m;
}

std::string sign(const std::string& text, const std::string& secret_key_base64) {
  ensure_sodium();
  auto key = from_base64(secret_key_base64);
  if (!key || key->size() != crypto_sign_SECRETKEYBYTES) throw std::runtime_error("the secret key is not usable");
  std::string out(text.size() + crypto_sign_BYTES, '\0');
  unsigned long long n = 0;
  crypto_sign(reinterpret_cast<unsigned char*>(out.data()), &n, reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), reinterpret_cast<const unsigned char*>(key->data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::pair<std::string, std::string> make_key_pair() {
  ensure_sodium();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  auto pair = std::make_pair(to_base64(pk, sizeof pk), to_base64(sk, sizeof sk));
  sodium_memzero(sk, sizeof sk);
  return pair;
}

int compare_versions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : v) {
      if (c == '-' || c == '.') {
        out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    out.push_back(cur);
    return out;
  };
  auto numeric = [](const std::string& s) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  const auto pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const std::string x = i < pa.size() ? pa[i] : "0", y = i < pb.size() ? pb[i] : "0";
    if (numeric(x) && numeric(y)) {
      long long nx = std::stoll(x), ny = std::stoll(y);
      if (nx != ny) return nx < ny ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

std::string sha256_file(const std::string& path) {
  ensure_sodium();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0)
      crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(in.gcount()));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, digest);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) out += {hex[c >> 4], hex[c & 15]};
  return out;
}

}  // namespace plimora::release
