#include "app/signed_file.h"

#include <sodium.h>

#include <stdexcept>

#include "app/sodium_text.h"

namespace plimora::release {

std::string sign_detached(const std::string& bytes, const std::string& secret_key_base64) {
  ensure_sodium();
  auto key = from_base64(secret_key_base64);
  if (!key || key->size() != crypto_sign_SECRETKEYBYTES) throw std::runtime_error("the secret key is not usable");
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       reinterpret_cast<const unsigned char*>(key->data()));
  sodium_memzero(key->data(), key->size());
  return to_base64(sig, sizeof sig);
}

std::string detached_signature_refusal(const std::string& bytes, const std::string& signature_text,
                                       const std::string& public_key_base64) {
  ensure_sodium();
  auto key = from_base64(public_key_base64);
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return "공개 키가 설정되지 않았거나 올바르지 않습니다";
  auto sig = from_base64(signature_text);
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
