#include "mail/email_worker.h"

#include <chrono>
#include <thread>

#include "core/log.h"
#include "service/gateway_client.h"

namespace plimora {

EmailWorker::EmailWorker(int return_page, const QString& to, const QString& subject, const QString& body,
                         const QString& log_path, const QStringList& attachments, QObject* parent)
    : QThread(parent) {
  job_.to = to.toStdString();
  job_.subject = subject.toStdString();
  job_.body = body.toStdString();
  job_.log_path = log_path.toStdString();
  job_.return_page = return_page;
  for (const QString& a : attachments) job_.attachments.push_back(a.toStdString());
  routes_.settings = load_mail_settings();
  routes_.session_header = session_header();
  routes_.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

void EmailWorker::run() {
  try {
    if (routes_.try_smtp_send(job_)) {
      emit finished(true, QString::fromStdString(job_.subject), job_.return_page);
      return;
    }
    log_warning("SMTP 발송 실패, 서버 API 방식으로 재시도");
    if (routes_.try_server_send(job_)) {
      emit finished(true, QString::fromStdString(job_.subject), job_.return_page);
      return;
    }
  } catch (const std::exception& e) {
    log_error(std::string("이메일 발송 오류: ") + e.what());
  }
  QString message = failure_message();
  if (!routes_.refusal.empty()) message += " (" + QString::fromStdString(routes_.refusal) + ")";
  emit error(message);
}

}  // namespace plimora
