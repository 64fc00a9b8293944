#include "accounts/password.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>

#include "accounts/code_requests.h"
#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "app/window_class.h"
#include "core/log.h"
#include "service/background_call.h"
#include "service/statements.h"

namespace plimora::accounts {

namespace {

std::string s(const QString& q) { return q.toStdString(); }

const char* const kResetWidgets[] = {"label_recover_code", "lineEdit_recover_code", "label_recover_pw",
                                     "lineEdit_recover_pw", "label_recover_pw2", "lineEdit_recover_pw2",
                                     "pushButton_recover_reset"};

// The password change's outcome.
enum class ChangeState { NoMember, Mismatch, Empty, Short, Changed, NoAnswer };

struct ChangeResult {
  ChangeState state = ChangeState::NoAnswer;
};

// The reset step's outcome.
struct ResetResult {
  long code_status = 0;
  int tries_left = -1;
  bool stored = false;
  std::string error;
};

}  // namespace

PasswordPages::PasswordPages(WindowClass& w, AccountPages& pages) : QObject(&w), w_(w), pages_(pages) {}

void PasswordPages::setup() {
  connect(need<QAbstractButton>(w_, "pushButton_recover_reset"), &QAbstractButton::clicked, this,
          [this] { reset_password(); });
  // Leaving the recovery page forgets the held values.
  connect(w_.page_stack(), &QStackedWidget::currentChanged, this, [this](int index) {
    if (index != static_cast<int>(Page::Recovery)) forget_recovery();
  });
  show_reset_entries(false);
}

void PasswordPages::show_reset_entries(bool show) {
  for (const char* name : kResetWidgets) need<QWidget>(w_, name)->setVisible(show);
}

void PasswordPages::forget_recovery() {
  held_id_.clear();
  held_email_.clear();
  for (const char* name : {"lineEdit_recover_code", "lineEdit_recover_pw", "lineEdit_recover_pw2"})
    need<QLineEdit>(w_, name)->clear();
  need<QLabel>(w_, "label_recover_message")->clear();
  show_reset_entries(false);
}

void PasswordPages::pwch() {
  auto* name_label = need<QLabel>(w_, "label_account_id");
  auto* current = need<QLineEdit>(w_, "lineEdit_account_pw");
  auto* fresh = need<QLineEdit>(w_, "lineEdit_account_newpw");
  auto* again = need<QLineEdit>(w_, "lineEdit_account_newpw2");
  auto* email = need<QLineEdit>(w_, "lineEdit_account_email");
  for (QWidget* wdg : std::initializer_list<QWidget*>{name_label, current, again, email}) reset_colour(wdg);
  need<QLabel>(w_, "label_account_message")->clear();
  need<QLabel>(w_, "label_account_pw2_status")->clear();
  const std::string id = s(name_label->text()), pw = s(current->text()), address = s(email->text());
  const std::string new_pw = s(fresh->text()), new_pw2 = s(again->text());
  pages_.login->begin("pwch");
  run_in_background<ChangeResult>(
      this,
      [id, pw, address, new_pw, new_pw2] {
        ChangeResult r;
        const auto rows = mysqll(sql::kMemberNumberByLoginAndEmail, {id, pw, address});
        if (!rows) return r;
        if (!has_rows(*rows)) {
          r.state = ChangeState::NoMember;
          return r;
        }
        if (new_pw != new_pw2) {
          r.state = ChangeState::Mismatch;
          return r;
        }
        if (new_pw.empty()) {
          r.state = ChangeState::Empty;
          return r;
        }
        if (character_count(QString::fromStdString(new_pw)) < kMinPasswordLength) {
          r.state = ChangeState::Short;
          return r;
        }
        const long long member = integer_of((*rows)[0], "회원고유번호");
        r.state = mysqll(sql::kSetPassword, {new_pw, id, member}) ? ChangeState::Changed : ChangeState::NoAnswer;
        return r;
      },
      [this](ChangeResult r) {
        pages_.login->end("pwch");
        auto* message = need<QLabel>(w_, "label_account_message");
        switch (r.state) {
          case ChangeState::NoMember:
            for (const char* name : {"label_account_id", "lineEdit_account_pw", "lineEdit_account_email"})
              set_colour(need<QWidget>(w_, name), "#95f5c8");
            message->setText(u("회원정보가 없습니다.<br> 입력 정보를 확인해주세요. "));
            break;
          case ChangeState::Mismatch:
            set_colour(need<QWidget>(w_, "lineEdit_account_newpw2"), "#95f5c8");
            need<QLabel>(w_, "label_account_pw2_status")->setText(u("비밀번호가 다릅니다."));
            break;
          case ChangeState::Empty:
            set_colour(need<QWidget>(w_, "lineEdit_account_newpw"), "#95f5c8");
            w_.message(QMessageBox::Warning, u("공란"), u("새 비밀번호를 입력해 주세요."));
            break;
          case ChangeState::Short:
            set_colour(need<QWidget>(w_, "lineEdit_account_newpw"), "#95f5c8");
            w_.message(QMessageBox::Warning, u("비밀번호"), short_password_text());
            break;
          case ChangeState::Changed:
            for (const char* name : {"lineEdit_account_pw", "lineEdit_account_newpw", "lineEdit_account_newpw2"})
              need<QLineEdit>(w_, name)->clear();
            w_.message(QMessageBox::Information, u("변경완료"), u("정보가 변경되었습니다. "));
            w_.show_page(Page::SignIn);
            break;
          case ChangeState::NoAnswer:
            message->setText(no_answer_text());
            break;
        }
        emit change_done();
      });
}

void PasswordPages::pwck() {
  auto* result = need<QLabel>(w_, "label_recover_result");
  result->clear();
  forget_recovery();
  const QString typed_id = need<QLineEdit>(w_, "lineEdit_recover_id")->text();
  const std::string id = s(typed_id), email = s(need<QLineEdit>(w_, "lineEdit_recover_email")->text());
  need<QWidget>(w_, "pushButton_26")->setEnabled(false);
  pages_.login->begin("pwck");
  run_in_background<std::optional<GatewayAnswer>>(
      this, [id, email] { return mysqll(sql::kMemberEmailByIdAndEmail, {id, email}); },
      [this, typed_id](std::optional<GatewayAnswer> rows) {
        auto* result = need<QLabel>(w_, "label_recover_result");
        if (!has_rows(rows)) {
          pages_.login->end("pwck");
          need<QWidget>(w_, "pushButton_26")->setEnabled(true);
          result->setText(rows ? u("일치하는 정보가 없습니다.") : no_answer_text());
          emit recovery_step_done();
          return;
        }
        const QString address = u(text_of((*rows)[0], "email"));
        result->setText(u("패스워드 정보를 메일로 보내드리는 중입니다. "));
        const std::string id = s(typed_id), email = s(address);
        run_in_background<CodeAnswer>(
            this, [id, email] { return request_code("recovery", email, id); }, [this, typed_id, address](CodeAnswer a) {
              pages_.login->end("pwck");
              need<QWidget>(w_, "pushButton_26")->setEnabled(true);
              auto* result = need<QLabel>(w_, "label_recover_result");
              if (a.ok()) {
                held_id_ = typed_id;
                held_email_ = address;
                result->setText(u("패스워드 정보를 메일로 보내드렸습니다. "));
                w_.message(QMessageBox::Information, u("패스워드"),
                           u("등록하신 메일로 인증 코드를 보내드렸습니다.\n메일의 코드와 새 비밀번호를 입력해 주세요."));
                show_reset_entries(true);
                emit recovery_code_sent();
              } else if (a.status == 404) {
                result->setText(u("일치하는 정보가 없습니다."));
              } else if (a.status == 429) {
                result->setText(u("코드 요청이 너무 많습니다. 잠시 후 다시 시도해 주세요."));
              } else {
                log_error("패스워드찾기 코드 요청 실패: " + (a.status ? "HTTP " + std::to_string(a.status) + " " : std::string()) + a.error);
                result->setText(u("메일을 보내지 못했습니다. 잠시 후 다시 시도해 주세요."));
                w_.message(QMessageBox::Critical, u("오류"),
                           u("오류 발생:") + " " + (a.status == 502 ? u("코드 메일을 보내지 못했습니다.") : no_answer_text()));
              }
              emit recovery_step_done();
            });
      });
}

void PasswordPages::reset_password() {
  auto* message = need<QLabel>(w_, "label_recover_message");
  const QString code = need<QLineEdit>(w_, "lineEdit_recover_code")->text().trimmed();
  const QString pw = need<QLineEdit>(w_, "lineEdit_recover_pw")->text();
  const QString pw2 = need<QLineEdit>(w_, "lineEdit_recover_pw2")->text();
  if (held_id_.isEmpty()) {
    message->setText(u("먼저 아이디와 이메일로 코드를 받아 주세요."));
    emit recovery_step_done();
    return;
  }
  if (code.isEmpty()) {
    message->setText(u("메일로 받은 코드를 입력해 주세요."));
    emit recovery_step_done();
    return;
  }
  if (pw.isEmpty()) {
    message->setText(u("새 비밀번호를 입력해 주세요."));
    emit recovery_step_done();
    return;
  }
  if (pw != pw2) {
    message->setText(u("비밀번호가 다릅니다."));
    emit recovery_step_done();
    return;
  }
  if (character_count(pw) < kMinPasswordLength) {
    message->setText(short_password_text());
    emit recovery_step_done();
    return;
  }
  message->clear();
  const std::string id = s(held_id_), email = s(held_email_), c = s(code), new_pw = s(pw);
  need<QWidget>(w_, "pushButton_recover_reset")->setEnabled(false);
  pages_.login->begin("reset_password");
  run_in_background<ResetResult>(
      this,
      [id, email, c, new_pw] {
        ResetResult r;
        const CodeAnswer verified = verify_code("recovery", email, c);
        r.code_status = verified.status;
        r.tries_left = verified.tries_left;
        r.error = verified.error;
        if (!verified.ok()) return r;
        const auto rows = mysqll(sql::kMemberNumberByIdAndEmail, {id, email});
        if (!has_rows(rows)) {
          r.error = "member number not found";
          return r;
        }
        GatewayExtras extras;
        extras.grant = verified.grant;
        r.stored = mysqll_with(sql::kSetPassword, {new_pw, id, integer_of((*rows)[0], "회원고유번호")}, extras).has_value();
        return r;
      },
      [this](ResetResult r) {
        pages_.login->end("reset_password");
        need<QWidget>(w_, "pushButton_recover_reset")->setEnabled(true);
        auto* message = need<QLabel>(w_, "label_recover_message");
        if (r.code_status == 403) {
          message->setText(u("코드가 일치하지 않습니다.") +
                           (r.tries_left >= 0 ? u(" (남은 횟수: %1)").arg(r.tries_left) : QString()));
        } else if (r.code_status == 410) {
          message->setText(u("코드가 만료되었습니다. 코드를 다시 요청해 주세요."));
        } else if (!r.stored) {
          log_error("패스워드 변경 실패: " + r.error);
          message->setText(u("비밀번호를 변경하지 못했습니다. 코드를 다시 요청해 주세요."));
        } else {
          forget_recovery();
          w_.message(QMessageBox::Information, u("변경완료"), u("정보가 변경되었습니다. "));
          w_.show_page(Page::SignIn);
        }
        emit recovery_step_done();
      });
}

}  // namespace plimora::accounts
