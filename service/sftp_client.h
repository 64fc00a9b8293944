// SFTP file functions on libssh. Every connection checks the server's host key (type and
// bytes) against the known key in OpenSSH public-key text ("ssh-ed25519 AAAA... [comment]")
// before any password is sent, and is always closed before a failure reaches the caller.
#pragma once

#include <stdexcept>
#include <string>

namespace plimora {

struct SftpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SftpTarget {
  std::string host;
  int port = 22;
  std::string user;
  std::string password;
  std::string host_key;  // OpenSSH public-key text; empty refuses the connection
  long timeout_seconds = 30;
};

// One SFTP connection with the shared steps: transport, host-key check (before any password),
// password login, SFTP channel, folder check. Closed when the object goes, and also when the
// constructor fails. File names are plain names inside the folder. Every failure is SftpError.
class SftpSession {
 public:
  SftpSession(const SftpTarget& target, const std::string& dir);
  ~SftpSession();
  SftpSession(const SftpSession&) = delete;
  SftpSession& operator=(const SftpSession&) = delete;

  void upload(const std::string& local_path, const std::string& remote_name);
  // Writes the remote file to `local_path`; a partial file is removed on failure.
  void download(const std::string& remote_name, const std::string& local_path);
  void remove(const std::string& remote_name);
  bool exists(const std::string& remote_name);
  // The remote file's kind and size as the server states them.
  struct Stat {
    bool regular = false;
    bool size_known = false;
    unsigned long long size = 0;
  };
  Stat stat(const std::string& remote_name);

 private:
  struct Impl;
  Impl* impl_;
};

// Puts `local_path` into `dir` under the name `remote_name`. Throws SftpError.
void sftp_upload(const SftpTarget& target, const std::string& local_path, const std::string& remote_name,
                 const std::string& dir);
// Removes `remote_name` in `dir`. Throws SftpError.
void sftp_delete(const SftpTarget& target, const std::string& remote_name, const std::string& dir);

// The same with the known host key read from the settings store (SFTPHOSTKEY) at each call.
// The port is decimal text ("22" when empty).
void sftp_upload_file(const std::string& local_path, const std::string& remote_path, const std::string& sftp_host,
                      const std::string& sftp_port, const std::string& sftp_user, const std::string& sftp_pass,
                      const std::string& sftp_dir);
void sftp_delete_file(const std::string& remote_path, const std::string& sftp_host, const std::string& sftp_port,
                      const std::string& sftp_user, const std::string& sftp_pass, const std::string& sftp_dir);

// The SFTP settings of the settings store, read now: SFTPUR, FTPPR ("22" when missing),
// SFTPUSER, SFTPPASS and SFTPHOSTKEY. Throws SftpError when the store cannot be read.
SftpTarget sftp_target_from_store();

// The host-key check on its own: true when `presented` (type and Base64 bytes) equals the
// known key text. Throws SftpError when the known key text cannot be read.
bool host_key_matches(const std::string& known_key_text, const std::string& presented_type,
                      const std::string& presented_base64);

}  // namespace plimora
