// The whole update from the window: a newer version is published, the member signs in, the client
// verifies the signed manifest, fetches and starts the real plimora-updater and ends; the updater
// swaps the program folder and starts the new version with "up".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <cstdlib>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "accounts/accounts_extension.h"
#include "accounts/session.h"
#include "app/install_paths.h"
#include "app/platform.h"
#include "app/update_check.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/service_settings.h"
#include "tests/backend/backend_deployment.h"
#include "tests/backend/deployment_settings.h"
#include "tests/support/test_account.h"
#include "tests/tools/update_server.h"

namespace plimora::update_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class ProgramFolder : public Platform {
 public:
  std::string folder;
  std::string program_dir() override { return folder; }
  bool open_url(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

TEST(UpdateFlow, SigningInUpdatesTheClientAndStartsTheNewVersionWithUp) {
  UpdateServer server;
  if (!server.available()) GTEST_SKIP() << server.skip_reason();
  backend_test::Deployment deployment("sqlite");
  const std::string base = std::string(PLIMORA_BINARY_DIR) + "/test-install/flow-" + std::to_string(getpid());
  const std::string program = base + "/Plimora";
  fs::remove_all(base);
  fs::create_directories(program);
  write_file(program + "/VERSION", "25-11-18-1\n");
  // The published version is the real updater and a program that notes how it was started.
  const std::string updater = read_all(std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-updater");
  server.publish("25-11-19-1", updater);
  {
    auto db = deployment.open_database();
    db->execute("DELETE FROM `태그Plim버전관리`", {});
    db->execute("INSERT INTO `태그Plim버전관리` (`프로그램명`,`버전`,`경로`) VALUES ('Plimora','25-11-19-1','https://plimora.test/v')", {});
  }
  json table = json::parse(server.settings_json());
  std::ofstream(program + "/secure_config.json") << table.dump();
  config_secure::reset_for_tests();
  config_secure::set_token_table_path(program + "/secure_config.json");
  ServiceSettings s = backend_test::client_settings(deployment);
  set_service_settings(s);
  GatewayEndpoint gateway{s.gateway_url, s.gateway_key, s.ca_file, 10};
  testing::make_test_account(deployment.dir() + "/backend.json", gateway, "updater-user", "u@plimora.test", "pw-for-update-1");

  auto platform_now = std::make_unique<ProgramFolder>();
  platform_now->folder = program;
  auto previous = set_platform(std::move(platform_now));
  std::vector<int> ended;
  update_services().end_process = [&](int code) { ended.push_back(code); };
  clear_window_extensions();
  register_accounts_extension();
  register_update_check();
  {
    WindowClass window;
    std::vector<QString> boxes;
    window.set_message_box([&](QMessageBox& box) {
      boxes.push_back(box.windowTitle());
      if (const char* shots = std::getenv("PLIMORA_SCREENSHOT_DIR");
          shots && box.windowTitle() == QString::fromUtf8("새로운 업데이트가 있습니다.")) {
        box.show();
        QApplication::processEvents();
        box.grab().save(QString::fromUtf8(shots) + "/update-01-notice.png");
        box.hide();
      }
      for (QAbstractButton* b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::AcceptRole || box.buttonRole(b) == QMessageBox::YesRole) {
          b->click();
          return;
        }
    });
    QElapsedTimer t;
    t.start();
    while (window.current_page() != Page::SignIn && t.elapsed() < 20000) QApplication::processEvents();
    window.widget<QLineEdit>("id")->setText("updater-user");
    window.widget<QLineEdit>("pw")->setText("pw-for-update-1");
    window.widget<QAbstractButton>("btn_4")->click();
    t.restart();
    while (ended.empty() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(ended, std::vector<int>{0}) << read_all(log_path()) << static_cast<int>(window.current_page());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QString::fromUtf8("새로운 업데이트가 있습니다.")), boxes.end());
  }
  // The updater runs on its own: it swaps the folder and starts the new version with "up".
  const std::string ran = program + "/ran.txt";
  for (int i = 0; i < 600 && !fs::exists(ran); ++i) QThread::msleep(100);
  EXPECT_EQ(read_all(ran), "up 25-11-19-1\n") << read_all(program + "/plimora-updater.log");
  EXPECT_EQ(release::installed_version(program), "25-11-19-1");
  EXPECT_FALSE(fs::exists(base + "/.Plimora.old"));
  EXPECT_FALSE(fs::exists(base + "/.Plimora.new"));
  clear_window_extensions();
  set_platform(std::move(previous));
  start_session(Session{});
  config_secure::reset_for_tests();
  set_service_settings(ServiceSettings{});
  fs::remove_all(base);
}

}  // namespace
}  // namespace plimora::update_test
