#include "mail/mail_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "app/window_class.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "mail/email_worker.h"
#include "mail/error_report_form.h"
#include "mail/mail_settings.h"

namespace plimora {

namespace {

constexpr char kControllerName[] = "plimora_mail_controller";
constexpr char kSendButton[] = "pushButton_27";
constexpr char kHeading[] = "label_inquiry_heading";

QString u(const char* text) { return QString::fromUtf8(text); }

}  // namespace

MailController::MailController(WindowClass& window) : QObject(&window), window_(window) {
  setObjectName(kControllerName);
}

MailController::~MailController() { wait_for_workers(); }

void MailController::wait_for_workers() {
  for (auto& w : running_)
    if (w) w->wait();
  running_.clear();
}

EmailWorker* MailController::send_email(const QString& to, const QString& subject, const QString& body,
                                        const QStringList& attachments, Page return_page) {
  window_.setCursor(Qt::WaitCursor);
  disable_email_buttons();
  auto* worker = new EmailWorker(static_cast<int>(return_page), to, subject, body,
                                 QString::fromStdString(log_path()), attachments, this);
  if (prepare_worker) prepare_worker(*worker);
  connect(worker, &EmailWorker::finished, this, &MailController::handle_email_finished, Qt::QueuedConnection);
  connect(worker, &EmailWorker::error, this, &MailController::handle_email_error, Qt::QueuedConnection);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  // A new mail replaces the reference; an earlier worker runs on to its end.
  worker_ = worker;
  running_.erase(std::remove_if(running_.begin(), running_.end(), [](const QPointer<EmailWorker>& w) { return !w; }),
                 running_.end());
  running_.push_back(worker);
  worker->start();
  return worker;
}

void MailController::disable_email_buttons() {
  if (auto* b = window_.widget<QAbstractButton>(kSendButton)) {
    b->setEnabled(false);
    b->setCursor(Qt::WaitCursor);
    b->setText(u("발송 중..."));
  }
}

void MailController::restore_button_states() {
  if (auto* b = window_.widget<QAbstractButton>(kSendButton)) {
    b->setEnabled(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setText(u("오류 신고하기"));
  }
}

void MailController::handle_email_finished(bool success, const QString& subject, int return_page) {
  window_.setCursor(Qt::ArrowCursor);
  restore_button_states();
  if (subject == u(kErrorReportSubject) && !quiet) {
    window_.message(QMessageBox::Information, u("오류신고"),
                    u("오류 신고가 접수되었습니다. <br>빠른 확인 후 이메일로 연락을 드리겠습니다."));
    window_.show_page(static_cast<Page>(return_page));
    if (auto* b = window_.widget<QAbstractButton>(kSendButton)) b->setCursor(Qt::PointingHandCursor);
  }
  worker_ = nullptr;
  emit mail_outcome(success, subject);
  if (on_outcome) on_outcome(success, subject);
}

void MailController::handle_email_error(const QString& message) {
  window_.setCursor(Qt::ArrowCursor);
  restore_button_states();
  auto* heading = window_.widget<QLabel>(kHeading);
  if (quiet) {
  } else if (heading && heading->text() == u("문의 및 오류신고")) {
    window_.message(QMessageBox::Warning, u("이메일 발송 오류"),
                    u("메일 발송에 오류가 발생했습니다.\n\n직접 ") + QString::fromStdString(support_address()) +
                        u(" 로 메일을 보내주시면 빠른 확인 후 바로 이메일로 연락을 드리겠습니다.\n\n오류 내용: ") + message);
  } else {
    window_.message(QMessageBox::Warning, u("이메일 발송 오류"), u("오류 발생:\n") + message);
  }
  worker_ = nullptr;
  emit mail_outcome(false, QString());
  if (on_outcome) on_outcome(false, QString());
}

MailController* mail_controller(WindowClass& window) {
  return window.findChild<MailController*>(kControllerName, Qt::FindDirectChildrenOnly);
}

bool send_email(WindowClass& window, const QString& to, const QString& subject, const QString& body,
                const QStringList& attachments, Page return_page) {
  MailController* c = mail_controller(window);
  if (!c) return false;
  c->send_email(to, subject, body, attachments, return_page);
  return true;
}

namespace {

class MailExtension : public WindowExtension {
 public:
  void setup_registration_ui(WindowClass& w) override {
    if (!mail_controller(w)) new MailController(w);
    ErrorReportForm* form = error_report_form(w);
    if (!form) form = new ErrorReportForm(w);
    w.set_handler("errr", [form] { form->errr(); });
  }

  // Sends the report and waits for its outcome; true only when it was delivered.
  bool send_error_report(WindowClass& w, const std::string& body) override {
    if (!mail_controller(w)) new MailController(w);
    MailController* c = mail_controller(w);
    QEventLoop loop;
    bool delivered = false;
    auto previous = c->on_outcome;
    c->quiet = true;
    c->on_outcome = [&](bool ok, const QString&) {
      delivered = ok;
      loop.quit();
    };
    c->send_email(QString::fromStdString(support_address()), u(kErrorReportSubject), QString::fromStdString(body));
    loop.exec();
    c->on_outcome = previous;
    c->quiet = false;
    return delivered;
  }
};

}  // namespace

void register_mail_extension() {
  register_window_extension([] { return std::make_unique<MailExtension>(); });
}

}  // namespace plimora
