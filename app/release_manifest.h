// A release as published in the update folder: a manifest naming the version, the archive of the
// program folder and the updater, with their sizes and SHA-256 digests, signed with the release
// key (Ed25519, libsodium crypto_sign). The client and the updater hold only the public key.
#pragma once

#include <optional>
#include <string>

namespace plimora::release {

// File names in the update folder.
inline constexpr const char* kSignedManifest = "release.signed";
#ifdef _WIN32
inline constexpr const char* kUpdaterName = "Plimupdata.exe";
#else
inline constexpr const char* kUpdaterName = "plimora-updater";
#endif

struct Manifest {
  std::string version;
  std::string archive;  // plain file name in the update folder
  std::string archive_sha256;
  long long archive_size = 0;
  std::string updater;  // plain file name in the update folder
  std::string updater_sha256;
  long long updater_size = 0;
};

// The manifest's JSON text.
std::string manifest_json(const Manifest& m);

// Opens a signed manifest with the public key (Base64 of 32 bytes). Nothing, with the reason in
// `why`, when the key is unusable, the signature does not verify or the manifest is malformed.
std::optional<Manifest> open_signed(const std::string& signed_bytes, const std::string& public_key_base64,
                                    std::string& why);
// Signs manifest text with a secret key (Base64 of 64 bytes).
std::string sign(const std::string& manifest_text, const std::string& secret_key_base64);
// A new key pair, both Base64: {public, secret}.
std::pair<std::string, std::string> make_key_pair();

// Orders version texts such as "25-11-18-1" by their numbers; <0, 0 or >0. Non-numbers compare
// as text.
int compare_versions(const std::string& a, const std::string& b);

// SHA-256 of a file as lower-case hex; throws std::runtime_error when it cannot be read.
std::string sha256_file(const std::string& path);

// A plain file name: no folder part, not "." or "..", no control characters.
bool plain_file_name(const std::string& name);

}  // namespace plimora::release
