#include "accounts/device_token.h"

#include <openssl/rand.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/private_file.h"
#include "core/log.h"

namespace plimora {

namespace {

bool looks_like_token(const QByteArray& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string new_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex().toStdString();
}

}  // namespace

std::string device_token_path() {
  return (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/device-token").toStdString();
}

std::string device_token(bool create) {
  const QString path = QString::fromStdString(device_token_path());
  QFile file(path);
  if (file.open(QFile::ReadOnly)) {
    const QByteArray text = file.readAll().trimmed();
    if (looks_like_token(text)) {
      ::chmod(path.toLocal8Bit().constData(), 0600);  // a copied file keeps no wider rights
      return text.toStdString();
    }
  }
  if (!create) return {};
  const std::string token = new_token();
  if (token.empty()) return {};
  std::string error;
  if (!write_private_file(path.toStdString(), token + "\n", error)) {
    log_error("기기 토큰 저장 실패: " + error);
    return {};
  }
  return token;
}

}  // namespace plimora
