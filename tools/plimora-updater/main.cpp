// plimora-updater: installs the newest signed release over the program folder it lives in and
// starts the client again with "up". Also makes the release key pair and signs manifests and
// files (the replacement file) for scripts/publish-release and scripts/local-services.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/release_manifest.h"
#include "app/signed_file.h"
#include "core/command_line.h"
#include "core/version.h"
#include "service/config_secure.h"
#include "service/sftp_client.h"
#include "tools/plimora-updater/installer.h"

namespace fs = std::filesystem;
using namespace plimora;

namespace {

constexpr const char* kUsage =
    "usage: plimora-updater                      install the newest release and start plimora up\n"
    "       plimora-updater keygen SECRET_FILE   make the release key pair; prints the public key\n"
    "       plimora-updater sign SECRET_FILE MANIFEST OUT   sign a manifest\n"
    "       plimora-updater sign-file SECRET_FILE FILE      write FILE.sig, FILE's detached signature\n"
    "The program folder is the updater's own; settings come from its secure_config.json\n"
    "(SECURE_CONFIG_SEED). Failures are written to plimora-update-error.txt there.\n";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path program_dir() { return fs::canonical("/proc/self/exe").parent_path(); }

void note(const fs::path& dir, const std::string& line) {
  std::ofstream(dir / "plimora-updater.log", std::ios::app) << std::time(nullptr) << " " << line << "\n";
}

void step(const char* name) {
  const char* stop = std::getenv("PLIMORA_UPDATER_STOP_AFTER");
  if (stop && std::string(stop) == name) ::raise(SIGKILL);  // a power cut right here (tests)
}

void start_client(const fs::path& dir, bool up) {
  if (std::getenv("PLIMORA_UPDATER_NO_RESTART")) return;
  const std::string program = (dir / "plimora").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    if (up)
      ::execl(program.c_str(), program.c_str(), "up", static_cast<char*>(nullptr));
    else
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

int install_newest() {
  const fs::path dir = program_dir();
  const fs::path error_file = dir / "plimora-update-error.txt";
  updater::InstallPaths paths{dir.string()};
  try {
    config_secure::set_token_table_path((dir / "secure_config.json").string());
    auto& store = config_secure::get_secure_config();
    SftpTarget target;
    target.host = store.get("SFTPUR");
    target.port = std::stoi(store.get("FTPPR", "22").empty() ? "22" : store.get("FTPPR", "22"));
    target.user = store.get("SFTPUSER");
    target.password = store.get("SFTPPASS");
    target.host_key = store.get("SFTPHOSTKEY");
    const std::string folder = store.get("SFTPPH");
    const std::string public_key = store.get("UPDATE_PUBLIC_KEY");
    if (target.host.empty() || target.user.empty() || target.password.empty() || folder.empty())
      throw std::runtime_error("SFTP 설정값(SFTPUR, SFTPUSER, SFTPPASS, SFTPPH)이 보안 설정에 올바르게 구성되지 않았습니다.");

    updater::clear_leftovers(paths);
    SftpSession session(target, folder);
    const std::string signed_path = paths.download() + ".signed";
    session.download(release::kSignedManifest, signed_path);
    std::string why;
    auto manifest = release::open_signed(read_file(signed_path), public_key, why);
    fs::remove(signed_path);
    if (!manifest) throw std::runtime_error(why);
    step("signed");
    const std::string installed = updater::installed_version(dir.string());
    if (release::compare_versions(manifest->version, installed) <= 0)
      throw std::runtime_error("게시된 버전(" + manifest->version + ")이 설치된 버전(" + installed +
                               ")보다 새롭지 않아 설치하지 않습니다.");
    session.download(manifest->archive, paths.download());
    if (static_cast<long long>(fs::file_size(paths.download())) != manifest->archive_size ||
        release::sha256_file(paths.download()) != manifest->archive_sha256) {
      fs::remove(paths.download());
      throw std::runtime_error("내려받은 업데이트 파일이 손상되었습니다 (크기 또는 SHA-256 불일치).");
    }
    step("downloaded");
    updater::install(paths, *manifest, paths.download(), step);
    fs::remove(paths.download());
    fs::remove(dir / "plimora-update-error.txt");
    note(dir, "installed " + manifest->version);
    start_client(dir, true);
    return 0;
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(paths.download(), ec);
    fs::remove(paths.download() + ".signed", ec);
    note(dir, std::string("failed: ") + e.what());
    std::ofstream(error_file) << e.what() << "\n";
    std::cerr << "plimora-updater: " << e.what() << "\n";
    start_client(dir, false);
    return 1;
  }
}

// The secret key file as keygen writes it (one line of Base64).
std::string secret_key(const char* path) {
  std::string sk = read_file(path);
  while (!sk.empty() && (sk.back() == '\n' || sk.back() == '\r')) sk.pop_back();
  return sk;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = answer_help_or_version(argc, argv, "plimora-updater", kUsage)) return *done;
  try {
    // A file-size limit (a full disk) makes writes fail instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    if (argc == 1) return install_newest();
    const std::string cmd = argv[1];
    if (cmd == "keygen" && argc == 3) {
      auto [pk, sk] = release::make_key_pair();
      {
        std::ofstream out(argv[2], std::ios::trunc);
        out << sk << "\n";
      }
      fs::permissions(argv[2], fs::perms::owner_read | fs::perms::owner_write);
      std::cout << pk << "\n";
      return 0;
    }
    if (cmd == "sign" && argc == 5) {
      std::ofstream(argv[4], std::ios::binary | std::ios::trunc) << release::sign(read_file(argv[3]), secret_key(argv[2]));
      return 0;
    }
    if (cmd == "sign-file" && argc == 4) {
      const std::string sig = release::sign_detached(read_file(argv[3]), secret_key(argv[2])) + "\n";
      const std::string out = std::string(argv[3]) + ".sig";
      {
        std::ofstream file(out + ".new", std::ios::binary | std::ios::trunc);
        file << sig;
        file.close();
        // A signature cut short (a full disk) is never put in place.
        if (!file) {
          fs::remove(out + ".new");
          throw std::runtime_error("cannot write " + out);
        }
      }
      fs::rename(out + ".new", out);
      return 0;
    }
    return command_line_error("plimora-updater", "unknown command " + cmd);
  } catch (const std::exception& e) {
    std::cerr << "plimora-updater: " << e.what() << "\n";
    return 1;
  }
}
