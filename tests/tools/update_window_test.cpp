// The version check on the real window against a real back end and the update folder's real sshd:
// faults of the updater's download end in the failure dialog with nothing started and nothing
// half-downloaded left; the run started with "up" opens the version page and clears the
// leftovers; the failure dialog's texts, buttons and what each of them does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "accounts/session.h"
#include "app/platform.h"
#include "app/startup.h"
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

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr char kCurrent[] = "25-11-18-1";
constexpr char kPublished[] = "25-11-19-1";
constexpr char kPreviousUpdater[] = "#!/bin/sh\n# the updater installed with this version\n";
constexpr char kDownloadPage[] = "https://plimora.test/download";

class ProgramFolder : public Platform {
 public:
  std::string folder;
  bool open_result = true;
  std::vector<std::string> opened;
  std::string program_dir() override { return folder; }
  bool open_url(const std::string& url) override {
    opened.push_back(url);
    return open_result;
  }
};

struct Box {
  QString title, text, detail;
  QMessageBox::Icon icon;
  QStringList buttons;  // as laid out, left to right
  QString escape;
};

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The processes below `root`, children first.
std::vector<int> descendants(int root) {
  std::map<int, std::vector<int>> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    children[ppid].push_back(std::stoi(name));
  }
  std::vector<int> out, todo{root};
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    for (int c : children[p]) {
      out.push_back(c);
      todo.push_back(c);
    }
  }
  return out;
}

// Sets or clears the immutable attribute (root only); false when the file system has none.
bool set_immutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// A signed-in window of version kCurrent in a program folder of its own, with the previous
// updater beside it, and the back end's version row.
class UpdateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    deployment_ = std::make_unique<backend_test::Deployment>("sqlite");
    base_ = std::string(PLIMORA_BINARY_DIR) + "/test-install/window-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    program_ = base_ + "/Plimora";
    fs::remove_all(base_);
    fs::create_directories(program_);
    write_file(program_ + "/VERSION", std::string(kCurrent) + "\n");
    write_file(program_ + "/plimora-updater", kPreviousUpdater);
    log_close();
    log_open(base_ + ".log");
    auto folder = std::make_unique<ProgramFolder>();
    folder->folder = program_;
    platform_ = folder.get();
    previous_platform_ = set_platform(std::move(folder));
    saved_services_ = update_services();
    update_services().end_process = [this](int code) { ended_.push_back(code); };
    update_services().start_updater = [this](const std::string& program, const std::string&) {
      started_.push_back(program);
      return std::string();  // a started updater ends the client: end_process follows
    };
    set_start_argument("");
    clear_window_extensions();
  }

  // The settings table (plain values) and a member signed in on the back end.
  void sign_in(json table) {
    table["HOME_URL"] = table.value("HOME_URL", kDownloadPage);
    write_file(program_ + "/secure_config.json", table.dump());
    config_secure::reset_for_tests();
    config_secure::set_token_table_path(program_ + "/secure_config.json");
    ServiceSettings s = backend_test::client_settings(*deployment_);
    set_service_settings(s);
    GatewayEndpoint gateway{s.gateway_url, s.gateway_key, s.ca_file, 10};
    auto a = testing::make_test_account(deployment_->dir() + "/backend.json", gateway, "upd-member", "m@plimora.test");
    start_session(Session{a.id, a.member_number, a.token, a.email, "", ""});
    window_ = std::make_unique<WindowClass>();
    window_->set_message_box([this](QMessageBox& box) { answer(box); });
    program_files_ = names_in(program_);
  }

  void set_version_row(const std::string& version, const std::string& page) {
    auto db = deployment_->open_database();
    db->execute("DELETE FROM `태그Plim버전관리`", {});
    db->execute("INSERT INTO `태그Plim버전관리` (`프로그램명`,`버전`,`경로`) VALUES ('Plimora',?,?)", {version, page});
  }

  // Records the box as laid out, then clicks the button named for its title (or the accepting one).
  void answer(QMessageBox& box) {
    box.show();
    QApplication::processEvents();
    const QList<QAbstractButton*> buttons = box.buttons();
    std::vector<QAbstractButton*> laid_out(buttons.begin(), buttons.end());
    std::sort(laid_out.begin(), laid_out.end(), [&box](QAbstractButton* a, QAbstractButton* b) {
      return a->mapTo(&box, QPoint(0, 0)).x() < b->mapTo(&box, QPoint(0, 0)).x();
    });
    Box b{box.windowTitle(), box.text(), box.detailedText(), box.icon(), {}, {}};
    for (QAbstractButton* button : laid_out) b.buttons << button->text();
    if (box.escapeButton()) b.escape = box.escapeButton()->text();
    boxes_.push_back(b);
    box.hide();
    auto it = answers_.find(b.title);
    if (it != answers_.end()) {
      if (it->second == "escape") {
        box.reject();  // Escape or the close button
        return;
      }
      if (it->second == "no") return box.button(QMessageBox::No)->click();
      for (QAbstractButton* button : laid_out)
        if (button->text() == it->second) return button->click();
      ADD_FAILURE() << "no button " << it->second.toStdString() << " on " << b.title.toStdString();
      return;
    }
    for (QAbstractButton* button : laid_out) {
      const auto role = box.buttonRole(button);
      if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) return button->click();
    }
  }

  std::vector<QString> titles() const {
    std::vector<QString> t;
    for (const Box& b : boxes_) t.push_back(b.title);
    return t;
  }

  std::string log_text() const { return read_all(base_ + ".log"); }

  void TearDown() override {
    window_.reset();
    start_session(Session{});
    config_secure::reset_for_tests();
    set_service_settings(ServiceSettings{});
    update_services() = saved_services_;
    set_start_argument("");
    if (previous_platform_) set_platform(std::move(previous_platform_));
    log_close();
    deployment_.reset();
    std::error_code ec;
    fs::remove_all(base_, ec);
    fs::remove(base_ + ".log", ec);
  }

  std::unique_ptr<backend_test::Deployment> deployment_;
  std::string base_, program_;
  ProgramFolder* platform_ = nullptr;
  std::unique_ptr<Platform> previous_platform_;
  UpdateServices saved_services_;
  std::unique_ptr<WindowClass> window_;
  std::vector<Box> boxes_;
  std::map<QString, QString> answers_;
  std::vector<int> ended_;
  std::vector<std::string> started_;
  std::set<std::string> program_files_;
};

// ---- Faults of the download, on the client's own route to the update folder's sshd ----

class UpdateDownloadFault : public UpdateWindow {
 protected:
  void SetUp() override {
    server_ = std::make_unique<UpdateServer>();
    if (!server_->available()) GTEST_SKIP() << server_->skip_reason();
    UpdateWindow::SetUp();
    set_version_row(kPublished, "https://plimora.test/v");
    answers_[u("자동 업데이트 실패")] = u("취소");
  }
  void TearDown() override {
    if (!server_ || !server_->available()) return;
    UpdateWindow::TearDown();
    server_.reset();
  }
  // The sign-in's version check ends in the failure dialog, the updater never starts, and the
  // program folder holds what it held before: the previous updater whole, no download.
  void expect_refused(const std::string& reason) {
    verck(*window_, false);
    ASSERT_EQ(titles(), (std::vector<QString>{u("새로운 업데이트가 있습니다."), u("자동 업데이트 실패")})) << log_text();
    EXPECT_EQ(boxes_[1].text, u("업데이트 파일을 다운로드하거나 적용하는 중 오류가 발생했습니다.\n(업데이터 다운로드 실패)\n\n"
                                "다시 시도해 볼까요?"));
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(ended_.empty());
    EXPECT_NE(log_text().find("SFTP 업데이터 다운로드/적용 오류: " + reason), std::string::npos) << log_text();
    EXPECT_EQ(names_in(program_), program_files_);
    EXPECT_TRUE(read_all(program_ + "/plimora-updater") == kPreviousUpdater) << "the previous updater changed";
    EXPECT_EQ(names_in(base_), std::set<std::string>{"Plimora"});
  }
  std::string updates(const std::string& name) const { return server_->updates() + "/" + name; }
  std::unique_ptr<UpdateServer> server_;
};

struct Fault {
  const char* name;
  std::string updater;                          // published updater bytes
  std::function<void(UpdateServer&)> tamper;    // after publication, on the server
  bool other_release_key = false;
  bool other_host_key = false;
  std::string reason;                           // start of the logged reason
};

TEST_F(UpdateDownloadFault, EachFaultEndsInTheFailureDialogWithNothingStartedOrLeft) {
  const std::string updater(300000, 'u');
  const auto server_file = [](UpdateServer& s) { return s.updates() + "/" + release::kUpdaterName; };
  const std::vector<Fault> faults = {
      {"signed manifest of an updater of size 0", "", nullptr, false, false, "업데이트 정보 파일의 형식이 올바르지 않습니다."},
      {"updater emptied on the server", updater, [&](UpdateServer& s) { fs::resize_file(server_file(s), 0); }, false,
       false, "SFTP 서버의 파일 크기가 0이거나 알 수 없습니다."},
      {"manifest signed with another key", updater, nullptr, true, false, "업데이트 서명이 올바르지 않습니다."},
      {"manifest changed after signing", updater,
       [](UpdateServer& s) {
         const std::string p = s.updates() + "/" + release::kSignedManifest;
         std::string bytes = read_all(p);
         const auto at = bytes.find(kPublished);
         ASSERT_NE(at, std::string::npos);
         bytes[at + 1] = '9';
         write_file(p, bytes);
       },
       false, false, "업데이트 서명이 올바르지 않습니다."},
      {"updater truncated on the server", updater,
       [&](UpdateServer& s) { fs::resize_file(server_file(s), updater.size() / 2); }, false, false,
       "업데이터 파일의 크기가 서명된 정보와 다릅니다."},
      {"updater of the same size with other bytes", updater,
       [&](UpdateServer& s) { write_file(server_file(s), std::string(updater.size(), 'x')); }, false, false,
       "업데이터 파일의 SHA-256이 서명된 정보와 다릅니다."},
      {"changed host key", updater, nullptr, false, true, "SFTP host key of"},
  };
  json table_ok = json::parse(server_->settings_json());
  bool signed_in = false;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    std::string other_secret;
    if (f.other_release_key) other_secret = release::make_key_pair().second;
    server_->publish(kPublished, f.updater, other_secret);
    if (f.tamper) f.tamper(*server_);
    json table = table_ok;
    if (f.other_host_key)
      table["SFTPHOSTKEY"] = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFINzyNZwUH5TE9EEkdUfXn+fKEPDQN0ulFQZsU33sw7 other";
    if (!signed_in) {
      sign_in(table);
      signed_in = true;
    } else {
      write_file(program_ + "/secure_config.json", table.dump());
      config_secure::reset_for_tests();
      config_secure::set_token_table_path(program_ + "/secure_config.json");
    }
    boxes_.clear();
    expect_refused(f.reason);
  }
}

// The connection goes down in the middle of the updater's download (the server's process for this
// connection is killed): what arrived is thrown away.
TEST_F(UpdateDownloadFault, AConnectionCutMidDownloadLeavesNoPartialUpdater) {
  const std::string updater(96 * 1024 * 1024, 'u');
  server_->publish(kPublished, updater);
  sign_in(json::parse(server_->settings_json()));
  std::atomic<bool> done{false}, cut{false};
  const std::string tmp = program_ + "/plimora-updater.tmp";
  std::thread cutter([&] {
    while (!done) {
      std::error_code ec;
      if (fs::file_size(tmp, ec) > 1024 * 1024 && !ec) {
        // Every process below the listening sshd serves a connection: ours is the only one.
        for (int pid : descendants(server_->sshd_pid())) ::kill(pid, SIGKILL);
        cut = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  expect_refused("SFTP download: reading");
  done = true;
  cutter.join();
  EXPECT_TRUE(cut) << "the download ended before the connection could be cut";
}

// ---- The run after an update ----

TEST_F(UpdateWindow, TheUpRunOpensOnlyAnHttpsVersionPage) {
  sign_in(json::object());
  set_start_argument("up");
  struct Case {
    std::string page;
    bool browser_works;
    std::vector<std::string> opened;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"https://plimora.test/v/25-11-19-1", true, {"https://plimora.test/v/25-11-19-1"}, ""},
      {"https://plimora.test/v/2", false, {"https://plimora.test/v/2"}, "Webbrowser Error: https://plimora.test/v/2"},
      {"", true, {}, ""},
      {"http://plimora.test/v", true, {}, "https 주소가 아니어서 열지 않습니다: http://plimora.test/v"},
      {"file:///etc/passwd", true, {}, "https 주소가 아니어서 열지 않습니다: file:///etc/passwd"},
      {"javascript:alert(1)", true, {}, "https 주소가 아니어서 열지 않습니다: javascript:alert(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    set_version_row(kPublished, c.page);
    platform_->opened.clear();
    platform_->open_result = c.browser_works;
    verck(*window_, false);
    EXPECT_EQ(platform_->opened, c.opened);
    if (!c.logged.empty()) {
      EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    }
    // Never an update in the run after one, even though the versions differ.
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(ended_.empty());
  }
}

TEST_F(UpdateWindow, TheUpRunRemovesTheLeftoversAndLogsWhatItCannot) {
  sign_in(json::object());
  set_version_row(kPublished, "https://plimora.test/v");
  set_start_argument("up");
  // The updater's files beside the program, in both the Linux and the Windows names.
  const std::vector<std::string> files = {"plimora-updater",   "plimora-updater.tmp",   "Plimupdata_lite.exe",
                                          "Plimupdata_lite.tmp", "Plimupdata_lite.exe.bak", "Plimora_lite.exe"};
  for (const std::string& f : files) write_file(program_ + "/" + f, "leftover " + f);
  // "plimora-updater.bak" is a folder (kept, it is not the updater's), "Plimupdata_lite.tmp" is
  // missing, and "Plimupdata_lite.exe.bak" cannot be removed when the file system allows making
  // it so.
  fs::create_directories(program_ + "/plimora-updater.bak/inside");
  write_file(program_ + "/plimora-updater.bak/inside/keep.txt", "kept");
  fs::remove(program_ + "/Plimupdata_lite.tmp");
  const std::string stuck = program_ + "/Plimupdata_lite.exe.bak";
  const bool can_stick = geteuid() == 0 && set_immutable(stuck, true);
  // What is not a leftover stays.
  fs::create_directories(program_ + "/Plim완료");
  write_file(program_ + "/Plim완료/문서.hwp", "document");
  write_file(program_ + "/plimora-updater.log", "the updater's log");

  verck(*window_, false);
  if (can_stick) set_immutable(stuck, false);

  EXPECT_EQ(platform_->opened, std::vector<std::string>{"https://plimora.test/v"});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(ended_.empty());
  for (const char* gone : {"plimora-updater", "plimora-updater.tmp", "Plimupdata_lite.exe", "Plimupdata_lite.tmp",
                           "Plimora_lite.exe"})
    EXPECT_FALSE(fs::exists(program_ + "/" + gone)) << gone;
  EXPECT_EQ(read_all(program_ + "/plimora-updater.bak/inside/keep.txt"), "kept");
  EXPECT_NE(log_text().find("업데이트 잔여 파일 삭제 오류: " + program_ + "/plimora-updater.bak: 폴더이므로 지우지 않습니다."),
            std::string::npos)
      << log_text();
  if (can_stick) {
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_NE(log_text().find("업데이트 잔여 파일 삭제 오류: " + stuck + ": "), std::string::npos) << log_text();
  } else {
    EXPECT_FALSE(fs::exists(stuck));
  }
  EXPECT_EQ(read_all(program_ + "/Plim완료/문서.hwp"), "document");
  EXPECT_EQ(read_all(program_ + "/plimora-updater.log"), "the updater's log");
  EXPECT_EQ(read_all(program_ + "/VERSION"), std::string(kCurrent) + "\n");
}

// ---- The failure dialog ----

TEST_F(UpdateWindow, TheFailureDialogSaysWhatFailedAndOffersItsThreeButtons) {
  sign_in(json::object());
  const struct {
    QString details, text;
  } cases[] = {
      {u("업데이터 다운로드 실패"),
       u("업데이트 파일을 다운로드하거나 적용하는 중 오류가 발생했습니다.\n(업데이터 다운로드 실패)\n\n다시 시도해 볼까요?")},
      {QString(), u("업데이트 중 오류가 발생했습니다.\n\n다시 시도해 볼까요?")},
  };
  answers_[u("자동 업데이트 실패")] = u("취소");
  for (const auto& c : cases) {
    boxes_.clear();
    show_update_failure_message(*window_, c.details);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, u("자동 업데이트 실패"));
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes_[0].text, c.text);
    EXPECT_EQ(boxes_[0].buttons, (QStringList{u("다시 시도"), u("직접 받기"), u("취소")}));
    EXPECT_EQ(boxes_[0].escape, u("취소"));
  }
  EXPECT_TRUE(platform_->opened.empty());
}

TEST_F(UpdateWindow, EachButtonOfTheFailureDialogDoesItsOwnThing) {
  set_version_row(kPublished, "https://plimora.test/v");
  struct Case {
    const char* button;  // or "escape"
    std::string home_url;
    std::vector<std::string> opened;
    std::vector<QString> then;  // the boxes after the dialog
  };
  const std::vector<Case> cases = {
      {"직접 받기", kDownloadPage, {kDownloadPage}, {}},
      {"직접 받기", "http://plimora.test/download", {}, {}},
      {"취소", kDownloadPage, {}, {}},
      {"escape", kDownloadPage, {}, {}},
      // The retry is the asked check: both versions, and the user's answer decides.
      {"다시 시도", kDownloadPage, {}, {u("업데이트 발견")}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.home_url);
    if (first) sign_in(json{{"HOME_URL", c.home_url}});
    first = false;
    write_file(program_ + "/secure_config.json", json{{"HOME_URL", c.home_url}}.dump());
    config_secure::reset_for_tests();
    config_secure::set_token_table_path(program_ + "/secure_config.json");
    boxes_.clear();
    platform_->opened.clear();
    answers_ = {{u("자동 업데이트 실패"), u(c.button)}, {u("업데이트 발견"), u("no")}};
    show_update_failure_message(*window_, u("업데이터 다운로드 실패"));
    std::vector<QString> after = titles();
    ASSERT_FALSE(after.empty());
    after.erase(after.begin());
    EXPECT_EQ(after, c.then);
    EXPECT_EQ(platform_->opened, c.opened);
    if (!c.then.empty()) {
      EXPECT_EQ(boxes_[1].text, u("새로운 버전이 있습니다!\n\n현재 버전: 25-11-18-1\n최신 버전: 25-11-19-1\n\n"
                                  "업데이트를 진행하시겠습니까?"));
      EXPECT_EQ(boxes_[1].icon, QMessageBox::Question);
    }
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(ended_.empty());
  }
}

}  // namespace
}  // namespace plimora::update_test
