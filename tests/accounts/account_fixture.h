// The account tests' world: a plimora-backend on loopback (SQLite) with its outbox, the client's
// service settings pointed at it, a configuration folder of the test's own (device token), and a
// window built with the accounts extension.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_pages.h"
#include "app/window_class.h"
#include "tests/backend/backend_deployment.h"

namespace httplib {
class Server;
}

namespace plimora::accounts_test {

// Pictures over plain HTTP on loopback: /banner.png (1800 x 300), /not-a-picture.png (text),
// anything else 404.
class PictureServer {
 public:
  PictureServer();
  ~PictureServer();
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

struct Shown {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

// Runs the event loop until `done` holds; false after `ms` without it.
bool wait_until(const std::function<bool()>& done, int ms = 20000);

class AccountTest : public ::testing::Test {
 public:
  // The database drivers the flows run on; MariaDB is skipped where no server can be had.
  static std::vector<std::string> drivers() { return {"sqlite", "mariadb"}; }

 protected:
  void SetUp() override;
  void TearDown() override;

  // For the tests run on each driver: takes it, skipping when it cannot be had (false then).
  bool take_driver(const std::string& name);
  // Points the client at the deployment (or at `gateway_url` instead of its gateway).
  void use_backend(const std::string& gateway_url = "");
  // A member made on the back end; its member number.
  long long add_member(const std::string& id, const std::string& email, const std::string& password);
  // Builds the window; its message boxes are recorded, sign-out's exit is recorded.
  WindowClass& open_window();
  accounts::AccountPages& pages() { return *accounts::account_pages(*window); }
  // Waits until no background query of the window is pending.
  bool settle(int ms = 20000);
  // A row of the member table read directly from the database.
  nlohmann::json member_row(const std::string& id);
  std::string log_since_start() const;
  // With PLIMORA_SCREENSHOT_DIR set, saves a picture of the window there as NAME.png.
  void save_picture(const char* name);

  std::string driver = "sqlite";  // of the deployment use_backend makes
  std::unique_ptr<backend_test::Deployment> deployment;
  std::unique_ptr<WindowClass> window;
  std::vector<Shown> shown;
  std::vector<int> exits;
  std::string config_home;
  std::string dns_server;
  std::streamoff log_start = 0;
};

}  // namespace plimora::accounts_test
