// The servers end on SIGTERM however soon after start-up it arrives, even before their accept
// loop runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/backend/backend_deployment.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;
using namespace plimora;

TEST(StopOnSignal, TheBackEndEndsOnATermRightAfterItsListeningLine) {
  backend_test::Deployment deployment("sqlite");
  for (int round = 0; round < 25; ++round) {
    deployment.restart();
    ASSERT_EQ(deployment.backend().stop(), 0) << "round " << round;
  }
}

TEST(StopOnSignal, TheRecognizerEndsOnATermRightAfterItListens) {
  const fs::path dir = fs::temp_directory_path() / ("plimora-rz-stop-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(plimora::testing::make_loopback_certificate(dir.string()));
  for (int round = 0; round < 25; ++round) {
    const int port = plimora::testing::free_loopback_port();
    std::ofstream(dir / "config.json") << nlohmann::json{{"listen", "127.0.0.1"}, {"port", port}, {"cert", "cert.pem"},
                                                         {"key", "key.pem"}, {"app_id", "a"}, {"app_key", "k"},
                                                         {"storage", "store"}}.dump();
    plimora::testing::ChildProcess server({std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-recognizer", (dir / "config.json").string()},
                                 (dir / "server.log").string());
    ASSERT_TRUE(plimora::testing::wait_for_port(port, 10)) << "round " << round;
    ASSERT_EQ(server.stop(10), 0) << "round " << round;
  }
  fs::remove_all(dir);
}
