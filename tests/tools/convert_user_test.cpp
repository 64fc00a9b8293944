// plimora-convert --user: the password comes from a file or the environment, never the command
// line, and a refused sign-in ends the run before any work.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/backend/backend_deployment.h"
#include "tests/support/test_account.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

class ConvertUser : public ::testing::Test {
 protected:
  void SetUp() override {
    deployment = std::make_unique<plimora::backend_test::Deployment>("sqlite");
    plimora::testing::create_member(deployment->dir() + "/backend.json", "runner", "runner@plimora.test", "runner-pass-1");
    const std::string dir = deployment->dir();
    std::ofstream(dir + "/plain.txt") << "API_URL2=" << deployment->gateway_url() << "\nAPI_KEY="
                                      << plimora::backend_test::kGatewayKey << "\nCA_FILE=" << deployment->ca_file() << "\n";
    int status = 0;
    run("SECURE_CONFIG_SEED=test-seed '" + bin("plimora-config") + "' encrypt --seed-env SECURE_CONFIG_SEED < '" + dir +
            "/plain.txt' > '" + dir + "/table.json'",
        &status);
    ASSERT_EQ(status, 0);
    std::ofstream(dir + "/result.json") << R"({"pages": [{"lines": []}]})";
  }
  static std::string bin(const char* name) { return std::string(PLIMORA_BINARY_DIR) + "/bin/" + name; }
  std::string convert(const std::string& env, const std::string& args, int* status) {
    const std::string dir = deployment->dir();
    return run(env + " SECURE_CONFIG_SEED=test-seed '" + bin("plimora-convert") + "' --result '" + dir +
                   "/result.json' --config '" + dir + "/table.json' --out '" + dir + "/out' " + args,
               status);
  }
  std::unique_ptr<plimora::backend_test::Deployment> deployment;
};

TEST_F(ConvertUser, PasswordNeverOnTheCommandLineAndAWrongOneStopsTheRun) {
  struct Case {
    const char* env;
    std::string args;
    const char* says;
  } cases[] = {
      {"", "--user runner --password runner-pass-1", "never given on the command line"},
      {"", "--user runner --password=runner-pass-1", "never given on the command line"},
      {"PLIMORA_PASSWORD=", "--user runner", "needs a password"},
      {"PLIMORA_PASSWORD=wrong-password", "--user runner", "wrong name or password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = 0;
    const std::string out = convert(c.env, c.args, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("로그인: runner"), std::string::npos) << out;
  }
}

TEST_F(ConvertUser, PasswordFromAFileOrTheEnvironmentSignsIn) {
  const std::string file = deployment->dir() + "/password";
  std::ofstream(file) << "runner-pass-1\n";
  // The file comes first: a wrong password in the environment does not matter then.
  const std::pair<std::string, std::string> ways[] = {
      {"PLIMORA_PASSWORD=wrong-password", "--user runner --password-file '" + file + "'"},
      {"PLIMORA_PASSWORD=runner-pass-1", "--user runner"}};
  for (const auto& [env, way] : ways) {
    SCOPED_TRACE(way);
    int status = 0;
    const std::string out = convert(env, way, &status);
    EXPECT_NE(out.find("로그인: runner"), std::string::npos) << out;
  }
}

}  // namespace
