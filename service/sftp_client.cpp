#include "service/sftp_client.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "service/config_secure.h"

namespace plimora {

namespace {

struct KeyDeleter {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyDeleter>;

struct KnownKey {
  std::string type;
  std::string base64;
};

KnownKey parse_known_key(const std::string& text) {
  std::istringstream in(text);
  KnownKey k;
  in >> k.type >> k.base64;
  if (k.type.empty()) throw SftpError("SFTP host key is not configured (SFTPHOSTKEY is empty); connection refused");
  if (k.base64.empty()) throw SftpError("SFTP host key setting is not an OpenSSH public key: " + k.type);
  return k;
}

Key import_key(const KnownKey& k) {
  ssh_keytypes_e type = ssh_key_type_from_name(k.type.c_str());
  if (type == SSH_KEYTYPE_UNKNOWN) throw SftpError("SFTP host key setting has an unknown key type: " + k.type);
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_base64(k.base64.c_str(), type, &key) != SSH_OK || !key)
    throw SftpError("SFTP host key setting cannot be read as a " + k.type + " key");
  return Key(key);
}

bool same_key(ssh_key a, ssh_key b) {
  return ssh_key_type(a) == ssh_key_type(b) && ssh_key_cmp(a, b, SSH_KEY_CMP_PUBLIC) == 0;
}

// Host-key algorithms to offer so that the server presents a key of the known type.
std::string host_key_algorithms(const std::string& type) {
  if (type == "ssh-rsa") return "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
  return type;
}

std::string where(const SftpTarget& t) { return t.host + ":" + std::to_string(t.port); }

void check_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    throw SftpError("SFTP file name must be a plain name inside the folder: \"" + name + "\"");
}

std::string remote_path_in(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Members close what they hold even when the constructor of Connection throws.
struct SessionCloser {
  void operator()(ssh_session_struct* s) const {
    if (ssh_is_connected(s)) ssh_disconnect(s);
    ssh_free(s);
  }
};
struct SftpCloser {
  void operator()(sftp_session_struct* s) const { sftp_free(s); }
};

}  // namespace

struct SftpSession::Impl {
  Impl(const SftpTarget& t, const std::string& folder) : dir(folder) {
    KnownKey known_text = parse_known_key(t.host_key);
    Key known = import_key(known_text);

    session_holder_.reset(ssh_new());
    session_ = session_holder_.get();
    if (!session_) throw SftpError("SFTP: cannot create an SSH session");
    long timeout = t.timeout_seconds;
    int port = t.port;
    int no = 0;
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(session_, SSH_OPTIONS_HOST, t.host.c_str());
    ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session_, SSH_OPTIONS_USER, t.user.c_str());
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session_, SSH_OPTIONS_HOSTKEYS, host_key_algorithms(known_text.type).c_str());

    if (ssh_connect(session_) != SSH_OK) fail("SFTP connection to " + where(t) + " failed: ");

    ssh_key presented = nullptr;
    if (ssh_get_server_publickey(session_, &presented) != SSH_OK || !presented)
      fail("SFTP server " + where(t) + " presented no host key: ");
    Key presented_key(presented);
    if (!same_key(presented_key.get(), known.get())) {
      const char* type = ssh_key_type_to_char(ssh_key_type(presented_key.get()));
      throw SftpError("SFTP host key of " + where(t) + " does not match the known key (server presented " +
                      (type ? type : "an unknown type") + "); no password sent");
    }

    if (ssh_userauth_password(session_, nullptr, t.password.c_str()) != SSH_AUTH_SUCCESS)
      fail("SFTP login of " + t.user + " at " + where(t) + " failed: ");

    sftp_holder_.reset(sftp_new(session_));
    sftp_ = sftp_holder_.get();
    if (!sftp_) fail("SFTP channel to " + where(t) + " failed: ");
    if (sftp_init(sftp_) != SSH_OK) sftp_fail("SFTP channel to " + where(t) + " failed");

    if (!dir.empty()) {
      sftp_attributes a = sftp_stat(sftp_, dir.c_str());
      bool folder_ok = a && a->type == SSH_FILEXFER_TYPE_DIRECTORY;
      if (a) sftp_attributes_free(a);
      if (!folder_ok) sftp_fail("SFTP folder " + dir + " not found at " + where(t));
    }
  }

  sftp_session sftp() { return sftp_; }
  std::string path_of(const std::string& name) const {
    check_name(name);
    return remote_path_in(dir, name);
  }

  [[noreturn]] void sftp_fail(const std::string& what) {
    int code = sftp_ ? sftp_get_error(sftp_) : 0;
    std::string detail = ssh_get_error(session_);
    throw SftpError(what + " (SFTP error " + std::to_string(code) + (detail.empty() ? "" : ", " + detail) + ")");
  }

  [[noreturn]] void fail(const std::string& what) { throw SftpError(what + ssh_get_error(session_)); }

  std::string dir;

  // Declared so that the channel is freed before the session.
  std::unique_ptr<ssh_session_struct, SessionCloser> session_holder_;
  std::unique_ptr<sftp_session_struct, SftpCloser> sftp_holder_;
  ssh_session session_ = nullptr;
  sftp_session sftp_ = nullptr;
};

namespace {

struct FileCloser {
  void operator()(sftp_file_struct* f) const { sftp_close(f); }
};

int port_of(const std::string& text) {
  if (text.empty()) return 22;
  try {
    size_t used = 0;
    int p = std::stoi(text, &used);
    if (used == text.size() && p > 0 && p < 65536) return p;
  } catch (...) {
  }
  throw SftpError("SFTP port is not a number: \"" + text + "\"");
}

SftpTarget target_from_settings(const std::string& host, const std::string& port, const std::string& user,
                                const std::string& pass) {
  SftpTarget t;
  t.host = host;
  t.port = port_of(port);
  t.user = user;
  t.password = pass;
  try {
    t.host_key = config_secure::get_config_value("SFTPHOSTKEY");
  } catch (const std::exception& e) {
    throw SftpError(std::string("SFTP host key cannot be read from the settings: ") + e.what());
  }
  return t;
}

}  // namespace

SftpTarget sftp_target_from_store() {
  try {
    const auto& map = config_secure::get_secure_config().get_config();
    auto value = [&](const char* key, const char* fallback) {
      auto it = map.find(key);
      return it == map.end() ? std::string(fallback) : it->second;
    };
    SftpTarget t = target_from_settings(value("SFTPUR", ""), value("FTPPR", "22"), value("SFTPUSER", ""),
                                        value("SFTPPASS", ""));
    return t;
  } catch (const SftpError&) {
    throw;
  } catch (const std::exception& e) {
    throw SftpError(std::string("SFTP settings cannot be read: ") + e.what());
  }
}

bool host_key_matches(const std::string& known_key_text, const std::string& presented_type,
                      const std::string& presented_base64) {
  Key known = import_key(parse_known_key(known_key_text));
  KnownKey p{presented_type, presented_base64};
  ssh_keytypes_e type = ssh_key_type_from_name(p.type.c_str());
  ssh_key key = nullptr;
  if (type == SSH_KEYTYPE_UNKNOWN || ssh_pki_import_pubkey_base64(p.base64.c_str(), type, &key) != SSH_OK) return false;
  Key presented(key);
  return same_key(presented.get(), known.get());
}

SftpSession::SftpSession(const SftpTarget& target, const std::string& dir) : impl_(new Impl(target, dir)) {}

SftpSession::~SftpSession() { delete impl_; }

void SftpSession::upload(const std::string& local_path, const std::string& remote_name) {
  std::string path = impl_->path_of(remote_name);
  std::ifstream in(local_path, std::ios::binary);
  if (!in) throw SftpError("SFTP upload: cannot read " + local_path);
  std::unique_ptr<sftp_file_struct, FileCloser> file(
      sftp_open(impl_->sftp(), path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (!file) impl_->sftp_fail("SFTP upload: cannot create " + path);
  std::vector<char> buffer(32 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    ssize_t written = sftp_write(file.get(), buffer.data(), static_cast<size_t>(n));
    if (written != n) impl_->sftp_fail("SFTP upload: writing " + path + " failed");
  }
  if (in.bad()) throw SftpError("SFTP upload: reading " + local_path + " failed");
  if (sftp_close(file.release()) != SSH_OK) impl_->sftp_fail("SFTP upload: closing " + path + " failed");
}

void SftpSession::download(const std::string& remote_name, const std::string& local_path) {
  std::string path = impl_->path_of(remote_name);
  std::unique_ptr<sftp_file_struct, FileCloser> file(sftp_open(impl_->sftp(), path.c_str(), O_RDONLY, 0));
  if (!file) impl_->sftp_fail("SFTP download: cannot open " + path);
  std::ofstream out(local_path, std::ios::binary | std::ios::trunc);
  if (!out) throw SftpError("SFTP download: cannot write " + local_path);
  std::vector<char> buffer(32 * 1024);
  for (;;) {
    ssize_t n = sftp_read(file.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0 || !out.write(buffer.data(), n)) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(local_path, ec);
      if (n < 0) impl_->sftp_fail("SFTP download: reading " + path + " failed");
      throw SftpError("SFTP download: writing " + local_path + " failed");
    }
  }
  out.close();
  if (!out) {
    std::error_code ec;
    std::filesystem::remove(local_path, ec);
    throw SftpError("SFTP download: writing " + local_path + " failed");
  }
}

void SftpSession::remove(const std::string& remote_name) {
  std::string path = impl_->path_of(remote_name);
  if (sftp_unlink(impl_->sftp(), path.c_str()) != SSH_OK) impl_->sftp_fail("SFTP delete: cannot remove " + path);
}

bool SftpSession::exists(const std::string& remote_name) {
  std::string path = impl_->path_of(remote_name);
  sftp_attributes a = sftp_stat(impl_->sftp(), path.c_str());
  if (a) {
    sftp_attributes_free(a);
    return true;
  }
  if (sftp_get_error(impl_->sftp()) == SSH_FX_NO_SUCH_FILE) return false;
  impl_->sftp_fail("SFTP: cannot look up " + path);
}

SftpSession::Stat SftpSession::stat(const std::string& remote_name) {
  std::string path = impl_->path_of(remote_name);
  sftp_attributes a = sftp_stat(impl_->sftp(), path.c_str());
  if (!a) impl_->sftp_fail("SFTP: cannot look up " + path);
  Stat st;
  st.regular = a->type == SSH_FILEXFER_TYPE_REGULAR;
  st.size_known = (a->flags & SSH_FILEXFER_ATTR_SIZE) != 0;
  st.size = a->size;
  sftp_attributes_free(a);
  return st;
}

void sftp_upload(const SftpTarget& target, const std::string& local_path, const std::string& remote_name,
                 const std::string& dir) {
  check_name(remote_name);
  if (!std::ifstream(local_path, std::ios::binary)) throw SftpError("SFTP upload: cannot read " + local_path);
  SftpSession(target, dir).upload(local_path, remote_name);
}

void sftp_delete(const SftpTarget& target, const std::string& remote_name, const std::string& dir) {
  check_name(remote_name);
  SftpSession(target, dir).remove(remote_name);
}

void sftp_upload_file(const std::string& local_path, const std::string& remote_path, const std::string& sftp_host,
                      const std::string& sftp_port, const std::string& sftp_user, const std::string& sftp_pass,
                      const std::string& sftp_dir) {
  sftp_upload(target_from_settings(sftp_host, sftp_port, sftp_user, sftp_pass), local_path, remote_path, sftp_dir);
}

void sftp_delete_file(const std::string& remote_path, const std::string& sftp_host, const std::string& sftp_port,
                      const std::string& sftp_user, const std::string& sftp_pass, const std::string& sftp_dir) {
  sftp_delete(target_from_settings(sftp_host, sftp_port, sftp_user, sftp_pass), remote_path, sftp_dir);
}

}  // namespace plimora
