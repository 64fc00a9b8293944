#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/service/support/loopback_pki.h"
#include "tests/service/support/temp_dir.h"

using plimora::test_support::make_loopback_pki;
using plimora::test_support::TempDir;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool verifies(const std::string& ca, const std::string& cert) {
  return std::system(("openssl verify -CAfile '" + ca + "' '" + cert + "' >/dev/null 2>&1").c_str()) == 0;
}

// Set-up runs the script on every call: the CA must stay the same, so client CA files already
// handed out keep working, and a missing server certificate is made again under that CA.
TEST(LocalCa, RunningAgainKeepsTheCaAndRemakesOnlyWhatIsMissing) {
  TempDir dir("plimora-local-ca");
  auto pki = make_loopback_pki(PLIMORA_SOURCE_DIR, dir.file("pki"));
  ASSERT_TRUE(verifies(pki.ca_cert, pki.server_cert));
  std::string ca = read_all(pki.ca_cert), server = read_all(pki.server_cert), bundle = read_all(pki.ca_bundle);
  EXPECT_NE(bundle.find(ca), std::string::npos);
  EXPECT_GT(bundle.size(), ca.size());  // the system's roots come first

  make_loopback_pki(PLIMORA_SOURCE_DIR, pki.dir);
  EXPECT_EQ(read_all(pki.ca_cert), ca);
  EXPECT_EQ(read_all(pki.server_cert), server);
  EXPECT_EQ(read_all(pki.ca_bundle), bundle);

  std::filesystem::remove(pki.server_cert);
  make_loopback_pki(PLIMORA_SOURCE_DIR, pki.dir);
  EXPECT_EQ(read_all(pki.ca_cert), ca);
  EXPECT_NE(read_all(pki.server_cert), server);
  EXPECT_TRUE(verifies(pki.ca_cert, pki.server_cert));

  // The private keys are readable by their owner only.
  for (const auto& key : {pki.server_key, pki.dir + "/ca.key"}) {
    auto perms = std::filesystem::status(key).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << key;
  }
}

TEST(LocalCa, ServerCertificateNamesTheLoopbackAddressAndLocalhost) {
  TempDir dir("plimora-local-ca");
  auto pki = make_loopback_pki(PLIMORA_SOURCE_DIR, dir.file("pki"));
  for (const char* name : {"-verify_ip 127.0.0.1", "-verify_hostname localhost"}) {
    std::string cmd = "openssl verify " + std::string(name) + " -CAfile '" + pki.ca_cert + "' '" + pki.server_cert +
                      "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
  }
  std::string cmd = "openssl verify -verify_hostname example.org -CAfile '" + pki.ca_cert + "' '" + pki.server_cert +
                    "' >/dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

// The certificate holds the public half of the key beside it.
bool pair_matches(const std::string& cert, const std::string& key) {
  std::string cmd = "test \"$(openssl x509 -in '" + cert + "' -noout -pubkey)\" = \"$(openssl pkey -in '" + key +
                    "' -pubout)\"";
  return std::system(cmd.c_str()) == 0;
}

// Tests run in parallel and share one folder: every run must leave a key and the certificate
// made for it, and a folder left with a mismatched pair is made whole again.
TEST(LocalCa, ParallelRunsOnOneFolderLeaveAMatchingPairAndAMismatchIsRemade) {
  TempDir dir("plimora-local-ca");
  const std::string folder = dir.file("pki");
  std::vector<std::thread> runs;
  for (int i = 0; i < 6; ++i)
    runs.emplace_back([&] { make_loopback_pki(PLIMORA_SOURCE_DIR, folder); });
  for (auto& t : runs) t.join();
  auto pki = make_loopback_pki(PLIMORA_SOURCE_DIR, folder);
  ASSERT_TRUE(pair_matches(pki.server_cert, pki.server_key));
  ASSERT_TRUE(verifies(pki.ca_cert, pki.server_cert));

  // A key from another run beside the certificate: the server could not load them.
  TempDir other("plimora-local-ca-other");
  auto stray = make_loopback_pki(PLIMORA_SOURCE_DIR, other.file("pki"));
  std::filesystem::copy_file(stray.server_key, pki.server_key, std::filesystem::copy_options::overwrite_existing);
  ASSERT_FALSE(pair_matches(pki.server_cert, pki.server_key));
  make_loopback_pki(PLIMORA_SOURCE_DIR, folder);
  EXPECT_TRUE(pair_matches(pki.server_cert, pki.server_key));
  EXPECT_TRUE(verifies(pki.ca_cert, pki.server_cert));
}

}  // namespace
