// The mail worker: one mail on its own thread, direct SMTP first (only with the client's own
// account), then the back end's mail endpoint with the session. Reports by queued signals.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include "mail/mail_routes.h"

namespace plimora {

class EmailWorker : public QThread {
  Q_OBJECT

 public:
  // Reads the mail settings and the session now, on the caller's thread.
  EmailWorker(int return_page, const QString& to, const QString& subject, const QString& body, const QString& log_path,
              const QStringList& attachments, QObject* parent = nullptr);

  MailRoutes& routes() { return routes_; }
  const MailJob& job() const { return job_; }

  // The message of the error signal when both routes failed.
  static QString failure_message() { return QString::fromUtf8("이메일 발송 방식이 실패했습니다."); }

 signals:
  void finished(bool success, const QString& subject, int return_page);
  void error(const QString& message);

 protected:
  void run() override;

 private:
  MailJob job_;
  MailRoutes routes_;
};

}  // namespace plimora
