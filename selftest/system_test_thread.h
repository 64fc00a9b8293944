// The self-test's background part: the SFTP server, the word processor's result (handed over),
// the gateway and the summary mail, in this order, on its own thread.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

#include "mail/mail_routes.h"

namespace plimora::selftest {

class SystemTestThread : public QThread {
  Q_OBJECT

 public:
  // Reads the settings, the session and the program folder now, on the caller's thread.
  SystemTestThread(const QString& email, const QString& user_id, std::optional<QString> hwp_result,
                   QObject* parent = nullptr);

  void stop() { stop_ = true; }
  bool stop_requested() const { return stop_; }

  // What the mail test sends through (tests set timeouts and waits here).
  MailRoutes& mail_routes() { return routes_; }
  // The program folder the SFTP download test writes into.
  QString program_folder;
  QString help_url;

 signals:
  void test_progress(const QString& name, const QString& state);
  void test_finished(const QString& result_text);

 protected:
  void run() override;

 private:
  QString sftp_test();
  QString db_test();
  QString mail_test(const QStringList& earlier);

  QString email_;
  QString user_id_;
  std::optional<QString> hwp_result_;
  MailRoutes routes_;
  std::atomic<bool> stop_{false};
};

}  // namespace plimora::selftest
