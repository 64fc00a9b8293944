// The window's side of mail: send_email starts a mail worker and greys out the report's send
// button; the worker's outcome comes back to handle_email_finished / handle_email_error, which
// show the outcome boxes. Every window holds one MailController (found by send_email).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/pages.h"
#include "mail/email_worker.h"

namespace plimora {

class WindowClass;

class MailController : public QObject {
  Q_OBJECT

 public:
  explicit MailController(WindowClass& window);
  ~MailController() override;

  EmailWorker* send_email(const QString& to, const QString& subject, const QString& body,
                          const QStringList& attachments = {}, Page return_page = Page::Main);
  void disable_email_buttons();
  void restore_button_states();
  void handle_email_finished(bool success, const QString& subject, int return_page);
  void handle_email_error(const QString& message);

  // The latest worker, while it runs.
  EmailWorker* worker() const { return worker_; }
  // Waits until every worker of this window has ended (tests, and the window's end).
  void wait_for_workers();
  // Called after each handled outcome with (success, subject); tests and the error report listen.
  std::function<void(bool, const QString&)> on_outcome;
  // Lets a test set the settings, timeouts and waits of each worker before it starts.
  std::function<void(EmailWorker&)> prepare_worker;
  // While set, the outcome boxes are left to the caller (the start-up error dialog).
  bool quiet = false;

 signals:
  // Each handled outcome: (true, subject) after a delivered mail, (false, "") after a failure.
  void mail_outcome(bool success, const QString& subject);

 private:
  WindowClass& window_;
  QPointer<EmailWorker> worker_;
  std::vector<QPointer<EmailWorker>> running_;
};

// The window's controller (made by the mail extension), or nullptr.
MailController* mail_controller(WindowClass& window);

// The window's one way to send mail. False when the window has no mail controller.
bool send_email(WindowClass& window, const QString& to, const QString& subject, const QString& body,
                const QStringList& attachments = {}, Page return_page = Page::Main);

// Registers the mail extension (controller, error-report form, "errr" handler, the start-up
// error dialog's report) for every window built from now on.
void register_mail_extension();

}  // namespace plimora
