#include "mail/report_log.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <algorithm>
#include <stdexcept>

#include "accounts/session.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"

namespace plimora {

namespace {

const QString kRemoved = QStringLiteral("[삭제됨]");

// Mail addresses keep their first letter and their domain: k***@example.kr.
QString mask_addresses(const QString& text) {
  static const QRegularExpression address(QStringLiteral(R"(([A-Za-z0-9._%+\-])[A-Za-z0-9._%+\-]*@([A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+))"));
  QString out = text;
  out.replace(address, QStringLiteral("\\1***@\\2"));
  return out;
}

// Full paths keep only their last component: /home/kim/문서/a.pdf -> …/a.pdf.
QString mask_paths(const QString& text) {
  static const QRegularExpression unix_path(QStringLiteral(R"((?<![\w.:/])/(?:[^\s/'"<>|:]+/)+)"));
  static const QRegularExpression windows_path(QStringLiteral(R"(\b[A-Za-z]:[\\/](?:[^\s\\/'"<>|:]+[\\/])*)"));
  QString out = text;
  out.replace(windows_path, QStringLiteral("…\\"));
  out.replace(unix_path, QStringLiteral("…/"));
  return out;
}

// What a server answered is not the user's to send: the text after these markers goes.
QString mask_answers(const QString& line) {
  static const QStringList markers = {QStringLiteral("응답: "), QStringLiteral("응답 헤더: "),
                                      QStringLiteral("  - 오류 내용: "), QStringLiteral("response: "),
                                      QStringLiteral("body: ")};
  for (const QString& m : markers) {
    int at = line.indexOf(m);
    if (at >= 0) return line.left(at + m.size()) + QStringLiteral("[서버 응답 생략]");
  }
  return line;
}

// Tokens, keys and passwords that have a recognisable form.
QString remove_credentials(const QString& text) {
  static const QRegularExpression labelled(QStringLiteral(
      R"(((?:password|passwd|pw|pass|token|session|grant|device|api_key|app_key|key|secret|authorization|X-Plimora-Session)\s*["']?\s*[:=]\s*["']?)[^\s"',&}]+)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression long_hex(QStringLiteral(R"(\b[0-9A-Fa-f]{24,}\b)"));
  static const QRegularExpression fernet(QStringLiteral(R"(gAAAAA[A-Za-z0-9_\-=]{20,})"));
  static const QRegularExpression bearer(QStringLiteral(R"((Bearer|Basic)\s+[A-Za-z0-9._~+/=\-]+)"));
  QString out = text;
  out.replace(labelled, QStringLiteral("\\1") + kRemoved);
  out.replace(bearer, QStringLiteral("\\1 ") + kRemoved);
  out.replace(fernet, kRemoved);
  out.replace(long_hex, kRemoved);
  return out;
}

QString decode(const QByteArray& bytes) {
  QTextCodec::ConverterState state;
  QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
  QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
  if (state.invalidChars == 0) return text;
  if (QTextCodec* cp949 = QTextCodec::codecForName("CP949")) return cp949->toUnicode(bytes);
  return text;
}

}  // namespace

std::string clean_report_log(const std::string& log_text, const std::vector<std::string>& secrets, size_t cap) {
  QString text = QString::fromUtf8(log_text.data(), static_cast<int>(log_text.size()));
  // The current run begins with its version line.
  static const QRegularExpression run_start(QStringLiteral(R"(^[^\n]* - WARNING - 버전: )"),
                                            QRegularExpression::MultilineOption);
  int start = -1;
  for (auto it = run_start.globalMatch(text); it.hasNext();) start = it.next().capturedStart();
  if (start > 0) text = text.mid(start);

  // Known secrets first, longest first, so that no part of one survives inside another.
  std::vector<QString> known;
  for (const std::string& s : secrets)
    if (s.size() >= 4) known.push_back(QString::fromStdString(s));
  std::sort(known.begin(), known.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& s : known) text.replace(s, kRemoved);

  QStringList lines = text.split('\n');
  for (QString& line : lines) line = mask_paths(mask_addresses(remove_credentials(mask_answers(line))));
  std::string out = lines.join('\n').toStdString();

  if (out.size() > cap) {
    const std::string notice = "... (로그가 커서 마지막 부분만 포함됨)\n";
    size_t from = out.size() - (cap - notice.size());
    size_t newline = out.find('\n', from);
    from = newline == std::string::npos ? from : newline + 1;
    // Never start inside a UTF-8 sequence.
    while (from < out.size() && (static_cast<unsigned char>(out[from]) & 0xC0) == 0x80) ++from;
    out = notice + out.substr(from);
  }
  return out;
}

std::vector<std::string> process_secrets() {
  std::vector<std::string> secrets;
  const std::string token = session_token();
  if (!token.empty()) secrets.push_back(token);
  if (!session().pw.empty()) secrets.push_back(session().pw);
  try {
    for (const auto& [key, value] : config_secure::get_secure_config().get_config()) {
      if (key == "SUPPORT_EMAIL" || key == "SMTP_PORT" || key == "FTPPR") continue;
      secrets.push_back(value);
    }
  } catch (...) {
  }
  return secrets;
}

std::string report_log_from_file(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  // Only the tail can be part of the report; the current run is rarely larger than the cap.
  const qint64 keep = 8 * static_cast<qint64>(kReportLogCap);
  if (file.size() > keep) file.seek(file.size() - keep);
  const QString text = decode(file.readAll());
  return clean_report_log(text.toStdString(), process_secrets());
}

}  // namespace plimora
