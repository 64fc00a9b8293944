#include "app/update_check.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts/sign_in_hooks.h"
#include "app/exit_request.h"
#include "app/help_links.h"
#include "app/install_paths.h"
#include "app/platform.h"
#include "app/release_manifest.h"
#include "app/startup.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/safe_links.h"
#include "core/version.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/sftp_client.h"
#include "service/statements.h"

namespace plimora {

namespace fs = std::filesystem;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

fs::path in_program_dir(const std::string& name) { return fs::u8path(platform().program_dir()) / fs::u8path(name); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The leftovers of an update in the program folder.
std::vector<std::string> leftover_names() {
  const std::string u = release::kUpdaterName;
  return {u, u + ".tmp", u + ".bak", "Plimupdata_lite.exe", "Plimupdata_lite.tmp", "Plimupdata_lite.exe.bak",
          "Plimora_lite.exe"};
}

// Removes one leftover file; a folder by that name is not the updater's and stays. Returns the
// failure, empty when the file is gone (or never was).
std::string remove_leftover(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (!fs::exists(st)) return {};
  if (fs::is_directory(st)) return p.u8string() + ": 폴더이므로 지우지 않습니다.";
  for (int n = 0; n < 6; ++n) {
    if (fs::remove(p, ec) || !fs::exists(fs::symlink_status(p))) return {};
  }
  return p.u8string() + ": " + ec.message();
}

struct Cursor {
  explicit Cursor(WindowClass& w) : w_(w) { w_.setCursor(Qt::WaitCursor); }
  ~Cursor() { w_.setCursor(Qt::ArrowCursor); }
  WindowClass& w_;
};

}  // namespace

std::string program_version() { return folder_version(platform().program_dir()); }

UpdateServices& update_services() {
  static UpdateServices s{[](int code) {
                            log_close();
                            std::_Exit(code);
                          },
                          [](const std::string& program, const std::string& dir) {
                            return platform().start_program(program, dir);
                          }};
  return s;
}

std::string updater_path() { return in_program_dir(release::kUpdaterName).string(); }
std::string updater_tmp_path() { return updater_path() + ".tmp"; }
std::string updater_bak_path() { return updater_path() + ".bak"; }

void download_updater(WindowClass& window) {
  Cursor cursor(window);
  const fs::path exe = updater_path(), tmp = updater_tmp_path(), bak = updater_bak_path();
  std::error_code ec;
  fs::remove(tmp, ec);
  fs::remove(bak, ec);
  SftpTarget target;
  std::string folder, public_key;
  try {
    auto& store = config_secure::get_secure_config();
    target.host = store.get("SFTPUR");
    const std::string port = store.get("FTPPR", "22");
    target.port = std::stoi(port.empty() ? "22" : port);
    target.user = store.get("SFTPUSER");
    target.password = store.get("SFTPPASS");
    target.host_key = store.get("SFTPHOSTKEY");
    target.timeout_seconds = 60;
    folder = store.get("SFTPPH");
    public_key = store.get("UPDATE_PUBLIC_KEY");
  } catch (const std::exception& e) {
    log_error(std::string("SFTP 설정 로딩 오류: ") + e.what());
    return;
  }
  try {
    if (target.host.empty() || target.user.empty() || target.password.empty() || folder.empty())
      throw std::runtime_error("SFTP 설정값(SFTPUR, SFTPUSER, SFTPPASS, SFTPPH)이 보안 설정에 올바르게 구성되지 않았습니다.");
    {
      SftpSession session(target, folder);
      // The signed manifest first: nothing is fetched for a release the key did not sign.
      const fs::path signed_path = tmp.string() + ".signed";
      session.download(release::kSignedManifest, signed_path.string());
      std::string why;
      auto manifest = release::open_signed(read_file(signed_path), public_key, why);
      fs::remove(signed_path, ec);
      if (!manifest) throw std::runtime_error(why);
      if (release::compare_versions(manifest->version, program_version()) <= 0)
        throw std::runtime_error("게시된 버전(" + manifest->version + ")이 현재 버전보다 새롭지 않습니다.");
      const SftpSession::Stat remote = session.stat(manifest->updater);
      if (!remote.regular) throw std::runtime_error("원격 경로가 파일이 아닙니다.");
      if (!remote.size_known || remote.size == 0 || manifest->updater_size <= 0)
        throw std::runtime_error("SFTP 서버의 파일 크기가 0이거나 알 수 없습니다.");
      if (remote.size != static_cast<unsigned long long>(manifest->updater_size))
        throw std::runtime_error("업데이터 파일의 크기가 서명된 정보와 다릅니다.");
      session.download(manifest->updater, tmp.string());
      if (static_cast<long long>(fs::file_size(tmp)) != manifest->updater_size)
        throw std::runtime_error("업데이터 파일을 끝까지 받지 못했습니다.");
      if (release::sha256_file(tmp.string()) != manifest->updater_sha256)
        throw std::runtime_error("업데이터 파일의 SHA-256이 서명된 정보와 다릅니다.");
      fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
      if (fs::exists(exe)) fs::rename(exe, bak);
      fs::rename(tmp, exe);
      fs::remove(bak, ec);
    }
  } catch (const std::exception& e) {
    log_error(std::string("SFTP 업데이터 다운로드/적용 오류: ") + e.what());
    fs::remove(tmp, ec);
    fs::remove(tmp.string() + ".signed", ec);
    if (fs::exists(bak)) {
      try {
        fs::rename(bak, exe);
      } catch (const std::exception& rollback_err) {
        log_error(std::string("업데이터 롤백 실패: ") + rollback_err.what());
      }
    }
    return;
  }
  const std::string failure = update_services().start_updater(exe.string(), platform().program_dir());
  if (!failure.empty()) {
    log_error("업데이터 실행 오류: " + failure);
    return;
  }
  update_services().end_process(0);
}

void show_update_failure_message(WindowClass& window, const QString& details) {
  QMessageBox box(QMessageBox::Critical, u("자동 업데이트 실패"),
                  (details.isEmpty() ? u("업데이트 중 오류가 발생했습니다.\n\n")
                                     : u("업데이트 파일을 다운로드하거나 적용하는 중 오류가 발생했습니다.\n(") + details +
                                           ")\n\n") +
                      u("다시 시도해 볼까요?"),
                  QMessageBox::NoButton, &window);
  QPushButton* retry = box.addButton(u("다시 시도"), QMessageBox::AcceptRole);
  QPushButton* direct = box.addButton(u("직접 받기"), QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton(u("취소"), QMessageBox::RejectRole);
  box.setEscapeButton(cancel);
  window.show_box(box);
  if (box.clickedButton() == retry) verck(window, true);
  else if (box.clickedButton() == direct) window.open_url(website_url());
}

void verck(WindowClass& window, bool asked) {
  auto answer = mysqll(sql::kLatestVersion, {"Plimora"});
  if (!answer) {
    window.message(QMessageBox::Critical, u("서버 오류"),
                   u("버전 정보를 가져오는 데 실패했습니다.\n서버 상태를 확인하거나 잠시 후 다시 시도해주세요."));
    update_services().end_process(0);
    return;
  }
  std::string server_version, page;
  try {
    if (!answer->is_array() || answer->empty()) throw std::runtime_error("no version row");
    const auto& row = (*answer)[0];
    server_version = row.at("버전").get<std::string>();
    page = row.contains("경로") && row["경로"].is_string() ? row["경로"].get<std::string>() : "";
  } catch (const std::exception& e) {
    log_error(std::string("버전체크 중 DB 오류: ") + e.what());
    window.message(QMessageBox::Critical, u("오프라인 경고"),
                   u("Plimora가 서버와 연결되지 않았습니다.\n네트워크 연결을 확인해주세요.\n오류: ") + QString::fromUtf8(e.what()));
    update_services().end_process(0);
    return;
  }
  if (installed_layout()) {
    // A copy installed from the Debian package is updated by the package manager, never by the
    // updater (which would replace the program folder).
    const std::string current = program_version();
    if (server_version != current)
      window.message(QMessageBox::Information, u("새로운 업데이트가 있습니다."),
                     u("새로운 버전이 있습니다!\n\n현재 버전: ") + QString::fromStdString(current) + u("\n최신 버전: ") +
                         QString::fromStdString(server_version) +
                         u("\n\n패키지 관리자로 업데이트해주세요:\nsudo apt update && sudo apt install --only-upgrade plimora"));
    else if (asked)
      window.message(QMessageBox::Information, u("업데이트 확인"), u("현재 최신 버전입니다.\n\n현재 버전: ") + QString::fromStdString(current));
    return;
  }
  const bool up = start_argument() == "up";
  // What an interrupted update left beside the program folder goes; the folder itself is whole.
  release::clear_leftovers(release::InstallPaths{platform().program_dir()});
  // An updater that failed after this client ended left its reason here.
  const fs::path failed = in_program_dir("plimora-update-error.txt");
  if (!up && fs::exists(failed)) {
    QString reason = QString::fromStdString(read_file(failed)).trimmed();
    std::error_code ec;
    fs::remove(failed, ec);
    show_update_failure_message(window, reason);
    return;
  }
  const std::string current = program_version();
  const bool needed = server_version != current && !up;
  if (needed) {
    if (!asked) {
      window.message(QMessageBox::Information, u("새로운 업데이트가 있습니다."),
                     u(" Plimora가 종료되고 \n 업데이트가 자동으로 진행됩니다. \n 업데이트 완료 후 Plimora가 재시작됩니다.\n\n"
                       "[ok] 클릭 후 잠시만 기다려 주세요."));
    } else {
      QMessageBox q(QMessageBox::Question, u("업데이트 발견"),
                    u("새로운 버전이 있습니다!\n\n현재 버전: ") + QString::fromStdString(current) + u("\n최신 버전: ") +
                        QString::fromStdString(server_version) + u("\n\n업데이트를 진행하시겠습니까?"),
                    QMessageBox::Yes | QMessageBox::No, &window);
      window.show_box(q);
      if (q.clickedButton() != q.button(QMessageBox::Yes)) return;
    }
    download_updater(window);
    show_update_failure_message(window, u("업데이터 다운로드 실패"));
    return;
  }
  if (asked && !up) {
    window.message(QMessageBox::Information, u("업데이트 확인"), u("현재 최신 버전입니다.\n\n현재 버전: ") + QString::fromStdString(current));
    return;
  }
  if (up) {
    // The version row comes from the back end: only a plain https page is opened.
    if (!page.empty()) {
      if (!is_https_link(page)) log_warning("https 주소가 아니어서 열지 않습니다: " + page);
      else if (!platform().open_url(page)) log_error("Webbrowser Error: " + page);
    }
    for (const std::string& name : leftover_names()) {
      const std::string failure = remove_leftover(in_program_dir(name));
      if (!failure.empty()) log_error("업데이트 잔여 파일 삭제 오류: " + failure);
    }
  }
}

namespace {
class UpdateExtension : public WindowExtension {
 public:
  void setup_registration_ui(WindowClass& w) override {
    w.set_handler("verck", [&w] { verck(w, true); });
  }
};
}  // namespace

void register_update_check() {
  version_check_hook() = [](WindowClass& w) { verck(w, false); };
  register_window_extension([] { return std::make_unique<UpdateExtension>(); });
}

}  // namespace plimora
