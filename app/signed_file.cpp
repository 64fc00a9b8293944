#include "app/signed_file.h"

#include <sodium.h>

#include <optional>
#include <stdexcept>

namespace plimora::release {

namespace {

std::optional<std::string> decode(const std::string& text) {
  std::string out(text.size(), '\0');
  size_t n = 0;
  // Without an end pointer the whole text must be Base64 (blanks aside).
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(n);
  return out;
}

void init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string sign_detached(const std::string& bytes, const std::string& secret_key_base64) {
  init();
  auto key = decode(secret_key_base64);
  if (!key || key->size() != crypto_sign_SECRETKEYBYTES) throw std::runtime_error("the secret key is not usable");
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       reinterpret_cast<const unsigned char*>(key->data()));
  sodium_memzero(key->data(), key->size());
  std::string out(sodium_base64_encoded_len(sizeof sig, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string detached_signature_refusal(const std::string& bytes, const std::string& signature_text,
                                       const std::string& public_key_base64) {
  init();
  auto key = decode(public_key_base64);
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return "공개 키가 설정되지 않았거나 올바르지 않습니다";
  auto sig = decode(signature_text);
  if (!sig || sig->size() != crypto_sign_BYTES) return "서명 파일의 형식이 올바르지 않습니다";
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                  reinterpret_cast<const unsigned char*>(key->data())) != 0)
    return "서명이 올바르지 않습니다";
  return {};
}

std::function<std::string(const std::string&, const std::string&)> detached_signature_check(
    std::string public_key_base64) {
  return [key = std::move(public_key_base64)](const std::string& bytes, const std::string& signature) {
    return detached_signature_refusal(bytes, signature, key);
  };
}

}  // namespace plimora::release
