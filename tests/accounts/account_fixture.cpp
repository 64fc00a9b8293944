#include "tests/accounts/account_fixture.h"

#include <unistd.h>

#include <httplib.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts/accounts_extension.h"
#include "accounts/login.h"
#include "accounts/session.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "service/gateway_client.h"
#include "service/service_settings.h"
#include "service/statements.h"
#include "tests/support/test_account.h"

namespace plimora::accounts_test {

namespace fs = std::filesystem;

PictureServer::PictureServer() : server_(std::make_unique<httplib::Server>()) {
  QImage image(1800, 300, QImage::Format_RGB32);
  image.fill(QColor("#4A90E2"));
  {
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont("NanumGothic", 72, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8("Plimora 겨울 이벤트"));
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const std::string body = png.toStdString();
  server_->Get("/banner.png", [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "image/png"); });
  server_->Get("/not-a-picture.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("plain text", "image/png");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

PictureServer::~PictureServer() {
  server_->stop();
  thread_.join();
}

bool wait_until(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

void AccountTest::SetUp() {
  static std::atomic<int> counter{0};
  config_home = (fs::temp_directory_path() /
                 ("plimora-accounts-config-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                    .string();
  fs::remove_all(config_home);
  fs::create_directories(config_home);
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home));
  session() = Session{};
  set_session_token("");
  clear_window_extensions();
  register_accounts_extension();
  std::ifstream log(fs::u8path(log_path()), std::ios::ate);
  log_start = log ? static_cast<std::streamoff>(log.tellg()) : 0;
}

void AccountTest::TearDown() {
  if (window) {
    settle(20000);
    window.reset();
  }
  clear_window_extensions();
  session() = Session{};
  set_session_token("");
  set_service_settings({});
  deployment.reset();
  std::error_code ec;
  fs::remove_all(config_home, ec);
}

void AccountTest::use_backend(const std::string& gateway_url) {
  if (!deployment) deployment = std::make_unique<backend_test::Deployment>(driver);
  ServiceSettings s;
  s.gateway_url = gateway_url.empty() ? deployment->gateway_url() : gateway_url;
  s.gateway_key = backend_test::kGatewayKey;
  s.web_host = "127.0.0.1:" + std::to_string(deployment->backend().port());
  s.ca_file = deployment->ca_file();
  s.dns_server = dns_server;
  set_service_settings(s);
}

bool AccountTest::take_driver(const std::string& name) {
  driver = name;
  if (name != "mariadb") return true;
  std::string why;
  return backend_test::mariadb_server(why).has_value();
}

long long AccountTest::add_member(const std::string& id, const std::string& email, const std::string& password) {
  return testing::create_member(deployment->dir() + "/backend.json", id, email, password);
}

WindowClass& AccountTest::open_window() {
  window = std::make_unique<WindowClass>();
  window->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
    shown.push_back({icon, title, text});
  });
  pages().login->set_exit([this](int code) { exits.push_back(code); });
  return *window;
}

bool AccountTest::settle(int ms) {
  return wait_until([this] { return !window || !pages().login->any_pending(); }, ms);
}

nlohmann::json AccountTest::member_row(const std::string& id) {
  auto db = deployment->open_database();
  auto r = db->execute("SELECT * FROM `태그Plimora회원` WHERE `id` = ?", {id});
  return r.rows.empty() ? nlohmann::json() : nlohmann::json(r.rows.front());
}

void AccountTest::save_picture(const char* name) {
  const char* dir = std::getenv("PLIMORA_SCREENSHOT_DIR");
  if (!dir || !*dir || !window) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  window->resize(1280, 860);
  window->show();
  for (int i = 0; i < 5; ++i) QTest::qWait(40);
  EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png")) << name;
}

std::string AccountTest::log_since_start() const {
  std::ifstream in(fs::u8path(log_path()), std::ios::binary);
  in.seekg(log_start);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace plimora::accounts_test
