#include "tests/mail/mailbox_server.h"

#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace plimora::mail_test {

namespace fs = std::filesystem;
using backend_test::run_shell;

namespace {

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace

MailboxServer::MailboxServer(const std::string& mode) {
  dir_ = backend_test::make_temp_dir("plimora-mailbox");
  if (run_shell(std::string(PLIMORA_SOURCE_DIR) + "/scripts/make-local-ca '" + dir_ + "/pki' >/dev/null 2>&1") != 0)
    throw std::runtime_error("scripts/make-local-ca failed");
  std::ofstream(dir_ + "/users") << kSmtpUser << ":" << kSmtpPassword << "\n";
  process_ = std::make_unique<backend_test::ListeningProcess>(
      std::vector<std::string>{"/usr/bin/python3", std::string(PLIMORA_SOURCE_DIR) + "/scripts/smtp-mailbox",
                               "--mailbox", mailbox(), "--cert", dir_ + "/pki/server.crt", "--key",
                               dir_ + "/pki/server.key", "--users", dir_ + "/users", "--mode", mode},
      dir_ + "/smtp.log");
}

MailboxServer::~MailboxServer() {
  process_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string MailboxServer::log() const {
  std::ifstream in(dir_ + "/smtp.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t MailboxServer::count() const {
  size_t n = 0;
  if (fs::exists(mailbox()))
    for (const auto& e : fs::directory_iterator(mailbox())) n += e.path().extension() == ".eml";
  return n;
}

nlohmann::json MailboxServer::message(size_t n) const {
  const std::string text = capture("/usr/bin/python3 '" + std::string(PLIMORA_SOURCE_DIR) + "/tests/mail/read_mail.py' '" +
                                   mailbox() + "/" + std::to_string(n) + ".eml'");
  return nlohmann::json::parse(text);
}

std::string write_png(const std::string& path, int width, int height, bool noisy) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  if (noisy) {
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    const qsizetype n = static_cast<qsizetype>(width) * height;
    QRandomGenerator rng(7);
    for (qsizetype i = 0; i < n; ++i) bits[i] = rng.generate() | 0xff000000u;
  }
  image.save(QString::fromStdString(path), "PNG");
  return path;
}

}  // namespace plimora::mail_test
