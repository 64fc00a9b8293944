#include "selftest/system_test_thread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "core/log.h"
#include "mail/mail_settings.h"
#include "selftest/summary_mail.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/sftp_client.h"
#include "service/statements.h"

namespace plimora::selftest {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
const QString kOk = QString::fromUtf8("✅ 성공 - ");
const QString kFail = QString::fromUtf8("❌ 실패 - ");
const QString kStopped = QString::fromUtf8("❌ 중단됨");

}  // namespace

SystemTestThread::SystemTestThread(const QString& email, const QString& user_id, std::optional<QString> hwp_result,
                                   QObject* parent)
    : QThread(parent), email_(email), user_id_(user_id), hwp_result_(std::move(hwp_result)) {
  routes_.settings = load_mail_settings();
  routes_.session_header = session_header();
  routes_.smtp_timeout = 15;
  routes_.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

QString SystemTestThread::sftp_test() {
  std::string host, port, user, password, dir, host_key;
  try {
    auto& store = config_secure::get_secure_config();
    host = store.get("SFTPUR");
    port = store.get("FTPPR", "22");
    user = store.get("SFTPUSER");
    password = store.get("SFTPPASS");
    dir = store.get("SFTPPH");
    host_key = store.get("SFTPHOSTKEY");
  } catch (const std::exception& e) {
    log_error(std::string("[시스템 테스트] SFTP 연결 오류: ") + e.what());
    return generic_failure(QString::fromUtf8(e.what()));
  }
  if (host.empty() || user.empty() || password.empty()) {
    log_error("[시스템 테스트] SFTP 연결 실패: SFTP 설정 정보가 없습니다");
    return kFail + u("SFTP 설정 정보가 없습니다");
  }
  const QString tmp = QDir(program_folder).filePath("sftp_test_download.tmp");
  const QString txt = QDir(program_folder).filePath("sftp_test_download.txt");
  try {
    SftpTarget target;
    target.host = host;
    target.port = std::stoi(port.empty() ? "22" : port);
    target.user = user;
    target.password = password;
    target.host_key = host_key;
    target.timeout_seconds = 20;
    SftpSession session(target, dir.empty() ? "." : dir);
    if (stop_) return kStopped;
    bool passed = false;
    try {
      QFile::remove(tmp);
      session.download("Plim_ftp_test.txt", tmp.toStdString());
      if (stop_) {
        QFile::remove(tmp);
        return kStopped;
      }
      if (!QFileInfo::exists(tmp)) {
        log_error("[SFTP 테스트] 다운로드된 파일이 존재하지 않습니다: " + tmp.toStdString());
      } else if (QFileInfo(tmp).size() == 0) {
        log_error("[SFTP 테스트] 다운로드된 파일 크기가 0입니다");
        throw std::runtime_error("테스트 파일 크기가 0이거나 알 수 없습니다.");
      } else {
        QFile::remove(txt);
        QFile::rename(tmp, txt);
        passed = true;
        if (!QFile::remove(txt)) log_warning("[SFTP 테스트] 테스트 파일 정리 실패: " + txt.toStdString());
      }
    } catch (const std::exception& e) {
      log_warning(std::string("[시스템 테스트] 테스트 파일 다운로드 실패: ") + e.what());
      QFile::remove(tmp);
      QFile::remove(txt);
    }
    return passed ? kOk + u("SFTP 연결 완료 + 파일 다운로드 테스트 성공")
                  : kFail + u("SFTP 연결은 성공했으나 파일 다운로드 테스트 실패");
  } catch (const std::exception& e) {
    log_error(std::string("[시스템 테스트] SFTP 연결 오류: ") + e.what());
    return generic_failure(QString::fromUtf8(e.what()));
  }
}

QString SystemTestThread::db_test() {
  try {
    if (mysqll(sql::kGatewayCheck)) return kOk + u("데이터베이스 연결 정상");
    log_error("[시스템 테스트] 데이터베이스 연결 실패: 데이터베이스 응답 없음");
    return kFail + u("데이터베이스 응답 없음");
  } catch (const std::exception& e) {
    log_error(std::string("[시스템 테스트] 데이터베이스 연결 오류: ") + e.what());
    return generic_failure(QString::fromUtf8(e.what()));
  }
}

QString SystemTestThread::mail_test(const QStringList& earlier) {
  try {
    const SummaryMail summary = summary_mail(earlier, user_id_, help_url, QDateTime::currentDateTime());
    MailJob job;
    job.to = email_.toStdString();
    job.subject = summary.subject.toStdString();
    job.body = summary.body.toStdString();
    bool sent = false;
    if (routes_.try_smtp_send(job)) {
      sent = true;
    } else {
      log_warning("[시스템 테스트] SMTP 발송 실패, 서버 API 방식으로 재시도");
      sent = routes_.try_server_send(job);
    }
    if (sent) return kOk + u("테스트 메일이 발송되었습니다 (SMTP 또는 서버 API 방식)");
    log_error("[시스템 테스트] 모든 이메일 발송 방식 실패: " + email_.toStdString());
    log_error("[시스템 테스트] 이메일 발송 실패: SMTP 및 서버 API 모든 방식 실패");
    return kFail + u("SMTP 및 서버 API 모든 방식 실패");
  } catch (const std::exception& e) {
    log_error(std::string("[시스템 테스트] 이메일 발송 오류: ") + e.what());
    return generic_failure(QString::fromUtf8(e.what()));
  }
}

void SystemTestThread::run() {
  QStringList lines;
  const QStringList& names = test_names();
  for (int i = 0; i < names.size(); ++i) {
    if (stop_) return;
    emit test_progress(names[i], u("테스트 중..."));
    QString result;
    switch (i) {
      case 0: result = sftp_test(); break;
      case 1: result = hwp_result_ ? *hwp_result_ : kFail + u("HWP 테스트 결과를 받지 못했습니다"); break;
      case 2: result = db_test(); break;
      default: result = mail_test(lines); break;
    }
    if (result == kStopped) {
      emit test_progress(names[i], result);
      return;
    }
    emit test_progress(names[i], result);
    lines << names[i] + ": " + result;
  }
  if (!stop_) emit test_finished(lines.join('\n'));
}

}  // namespace plimora::selftest
