// plimora-config names the keys of a settings table that no part of the program reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Answer {
  int code = -1;
  std::string out, err;
};

Answer config(const std::string& arguments, const std::string& input) {
  const fs::path dir = fs::temp_directory_path() / ("plimora-config-keys-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "in") << input;
  const std::string command = "SEED=config-keys-seed '" + (fs::path(PLIMORA_BINARY_DIR) / "bin" / "plimora-config").string() +
                              "' " + arguments + " <" + (dir / "in").string() + " >" + (dir / "out").string() + " 2>" +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  Answer a{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
  fs::remove_all(dir);
  return a;
}

TEST(ConfigKeys, SpareKeysAreNamedWhenTheTableIsMadeListedOrVerified) {
  const std::string plain = "API_URL2=https://gw.test/api/sql\nAPI_KEY=app\nFTPII=10.0.0.1\nFTPPP=secret\nFTPUR=web.test\n";
  const Answer made = config("encrypt --seed-env SEED", plain);
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_NE(made.err.find("FTPII: no part of the program reads this key"), std::string::npos) << made.err;
  EXPECT_NE(made.err.find("FTPPP: no part of the program reads this key"), std::string::npos);
  EXPECT_EQ(made.err.find("API_KEY"), std::string::npos);
  EXPECT_EQ(made.err.find("FTPUR"), std::string::npos);

  for (const char* command : {"keys", "verify --seed-env SEED"}) {
    SCOPED_TRACE(command);
    const Answer listed = config(command, made.out);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.err.find("FTPII: no part of the program reads this key"), std::string::npos) << listed.err;
    EXPECT_EQ(listed.err.find("API_URL2"), std::string::npos);
  }
  const Answer clean = config("keys", "{\"API_URL2\": \"x\", \"UPDATE_PUBLIC_KEY\": \"y\"}");
  EXPECT_EQ(clean.err, "");
}

// The recognition service's key and the service's mail account are secrets no client may hold:
// an old table that still has them is named; the keys meant for clients are not.
TEST(ConfigKeys, ServiceSecretsOfOldTablesAreNamed) {
  const std::string plain =
      "APID=app\nAPPKEY=k\nEMAIL_USER=noreply@x.test\nEMAIL_PASSWORD=pw\nRULES_PUBLIC_KEY=pk\n"
      "CLIENT_SMTP_USER=t@x.test\nCLIENT_SMTP_PASSWORD=pw\nSMTP_SERVER=smtp.x.test\n";
  const Answer made = config("encrypt --seed-env SEED", plain);
  ASSERT_EQ(made.code, 0) << made.err;
  for (const char* key : {"APID", "APPKEY", "EMAIL_USER", "EMAIL_PASSWORD"})
    EXPECT_NE(made.err.find(std::string(key) + ": no part of the program reads this key"), std::string::npos) << key;
  for (const char* key : {"RULES_PUBLIC_KEY", "CLIENT_SMTP_USER", "CLIENT_SMTP_PASSWORD", "SMTP_SERVER"})
    EXPECT_EQ(made.err.find(std::string(key) + ":"), std::string::npos) << key;
}

}  // namespace
