#include "accounts/sign_up.h"

#include <QAbstractButton>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

#include "accounts/code_requests.h"
#include "accounts/device_token.h"
#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "accounts/mx_lookup.h"
#include "app/window_class.h"
#include "core/log.h"
#include "service/background_call.h"
#include "service/service_settings.h"
#include "service/statements.h"

namespace plimora::accounts {

namespace {

std::string s(const QString& q) { return q.toStdString(); }

const char* const kCodeWidgets[] = {"label_signup_code", "label_signup_code_2", "lineEdit_signup_code",
                                    "pushButton_signup_create"};

// The address check's outcome.
enum class AddressState { Available, Taken, NoMx, NoAnswer };

}  // namespace

SignUpPage::SignUpPage(WindowClass& w, AccountPages& pages) : QObject(&w), w_(w), pages_(pages) {}

void SignUpPage::setup_registration_ui() {
  try {
    connect(need<QAbstractButton>(w_, "pushButton_signup_code"), &QAbstractButton::clicked, this, [this] { pin(); });
    connect(need<QAbstractButton>(w_, "pushButton_signup_create"), &QAbstractButton::clicked, this, [this] { newlog(); });
    connect(need<QLineEdit>(w_, "lineEdit_signup_pw2"), &QLineEdit::textEdited, this, [this] { pwvpw(); });
    connect(need<QLineEdit>(w_, "lineEdit_signup_pw"), &QLineEdit::textEdited, this, [this] { pwvre(); });
    connect(need<QLineEdit>(w_, "lineEdit_signup_id"), &QLineEdit::editingFinished, this, [this] { idvid(); });
    // Leaving the field and Enter in it both finish the edit.
    connect(need<QLineEdit>(w_, "lineEdit_signup_email"), &QLineEdit::editingFinished, this, [this] { em(); });
    for (const char* name : {"label_signup_code", "label_signup_code_2", "lineEdit_signup_code", "pushButton_signup_create",
                             "pushButton_signup_code", "label_signup_code_hint", "lineEdit_signup_held_code"})
      need<QWidget>(w_, name)->hide();
  } catch (const std::exception& e) {
    log_error(std::string("회원가입 UI 설정 오류: ") + e.what());
  }
}

bool SignUpPage::ready() const {
  const QString pw = need<QLineEdit>(w_, "lineEdit_signup_pw")->text();
  return pw == need<QLineEdit>(w_, "lineEdit_signup_pw2")->text() && character_count(pw) >= kMinPasswordLength &&
         need<QLabel>(w_, "label_signup_id_status")->text() == u("가능한 ID 입니다.") &&
         need<QLabel>(w_, "label_signup_email_status")->text() == u("가능한 이메일입니다.");
}

void SignUpPage::update_readiness() {
  const bool show = ready();
  need<QWidget>(w_, "pushButton_signup_code")->setVisible(show);
  need<QWidget>(w_, "label_signup_code_hint")->setVisible(show);
}

void SignUpPage::hide_code_entry() {
  for (const char* name : kCodeWidgets) need<QWidget>(w_, name)->hide();
  need<QLineEdit>(w_, "lineEdit_signup_code")->clear();
}

void SignUpPage::idvid() {
  hide_code_entry();
  auto* field = need<QLineEdit>(w_, "lineEdit_signup_id");
  const QString name = field->text();
  // Until the answer comes the name is not available.
  need<QLabel>(w_, "label_signup_id_status")->clear();
  update_readiness();
  pages_.login->begin("idvid");
  const std::string id = s(name);
  run_in_background<std::optional<GatewayAnswer>>(
      this, [id] { return mysqll(sql::kMemberIdById, {id}); }, [this, name](std::optional<GatewayAnswer> rows) {
        pages_.login->end("idvid");
        auto* field = need<QLineEdit>(w_, "lineEdit_signup_id");
        auto* status = need<QLabel>(w_, "label_signup_id_status");
        if (field->text() != name) {  // edited meanwhile: the next check answers
          emit name_checked();
          return;
        }
        if (!rows) {
          status->setText(no_answer_text());
          reset_colour(field);
        } else if (has_rows(*rows)) {
          status->setText(u("중복된 ID 입니다."));
          set_colour(field, "#f7972f");
        } else if (name.isEmpty()) {
          status->setText(u("ID를 입력해 주세요."));
        } else {
          status->setText(u("가능한 ID 입니다."));
          set_colour(field, "#58FAAC");
        }
        update_readiness();
        emit name_checked();
      });
}

void SignUpPage::em() {
  need<QWidget>(w_, "pushButton_signup_code")->hide();
  hide_code_entry();
  auto* field = need<QLineEdit>(w_, "lineEdit_signup_email");
  auto* status = need<QLabel>(w_, "label_signup_email_status");
  const QString address = field->text();
  static const QRegularExpression pattern(u("^[a-zA-Z0-9+-_.]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]+$"));
  if (!pattern.match(address).hasMatch()) {
    status->setText(u("이메일 형태가 맞지 않습니다."));
    set_colour(field, "#f7972f");
    emit address_checked();
    return;
  }
  status->clear();
  pages_.login->begin("em");
  const std::string email = s(address);
  const std::string dns = service_settings()->dns_server;
  run_in_background<AddressState>(
      this,
      [email, dns] {
        const MxAnswer mx = lookup_mx(mail_domain(email), dns);
        if (!mx.has_mx) return AddressState::NoMx;
        const auto rows = mysqll(sql::kMemberEmailByEmail, {email});
        if (!rows) return AddressState::NoAnswer;
        return has_rows(*rows) ? AddressState::Taken : AddressState::Available;
      },
      [this, address](AddressState state) {
        pages_.login->end("em");
        auto* field = need<QLineEdit>(w_, "lineEdit_signup_email");
        auto* status = need<QLabel>(w_, "label_signup_email_status");
        if (field->text() != address) {
          emit address_checked();
          return;
        }
        switch (state) {
          case AddressState::NoMx:
            status->setText(u("유효한 이메일이 아닙니다."));
            set_colour(field, "#3ba875");
            break;
          case AddressState::Taken:
            set_colour(field, "#3ba875");
            status->setText(u("사용중인 이메일입니다."));
            need<QWidget>(w_, "label_signup_code_hint")->hide();
            break;
          case AddressState::NoAnswer:
            status->setText(no_answer_text());
            reset_colour(field);
            break;
          case AddressState::Available:
            set_colour(field, "#58FAAC");
            status->setText(u("가능한 이메일입니다."));
            update_readiness();
            break;
        }
        emit address_checked();
      });
}

void SignUpPage::pwvre() {
  auto* pw = need<QLineEdit>(w_, "lineEdit_signup_pw");
  auto* pw2 = need<QLineEdit>(w_, "lineEdit_signup_pw2");
  reset_colour(pw);
  reset_colour(pw2);
  need<QLabel>(w_, "label_signup_pw_mismatch")->clear();
  pw2->clear();
}

void SignUpPage::pwvpw() {
  auto* pw = need<QLineEdit>(w_, "lineEdit_signup_pw");
  auto* pw2 = need<QLineEdit>(w_, "lineEdit_signup_pw2");
  auto* mismatch = need<QLabel>(w_, "label_signup_pw_mismatch");
  if (pw->text() != pw2->text()) {
    mismatch->setText(u("<<<< 입력하신 비밀번호가 다릅니다."));
    set_colour(pw2, "#f7972f");
    reset_colour(pw);
  } else if (character_count(pw->text()) < kMinPasswordLength) {
    mismatch->setText(short_password_text());
    set_colour(pw, "#f7972f");
    set_colour(pw2, "#f7972f");
  } else {
    set_colour(pw, "#58FAAC");
    set_colour(pw2, "#58FAAC");
    mismatch->clear();
  }
  update_readiness();
}

void SignUpPage::pin() {
  for (const char* name : kCodeWidgets) need<QWidget>(w_, name)->show();
  need<QLabel>(w_, "label_signup_message")->clear();
  const std::string email = s(need<QLineEdit>(w_, "lineEdit_signup_email")->text());
  need<QWidget>(w_, "pushButton_signup_code")->setEnabled(false);
  pages_.login->begin("pin");
  run_in_background<CodeAnswer>(this, [email] { return request_code("signup", email); }, [this](CodeAnswer a) {
    pages_.login->end("pin");
    need<QWidget>(w_, "pushButton_signup_code")->setEnabled(true);
    auto* message = need<QLabel>(w_, "label_signup_message");
    switch (a.status) {
      case 200:
        message->setText(u("코드를 메일로 보냈습니다. 메일의 코드를 입력해 주세요."));
        break;
      case 409:
        set_colour(need<QLineEdit>(w_, "lineEdit_signup_email"), "#3ba875");
        need<QLabel>(w_, "label_signup_email_status")->setText(u("사용중인 이메일입니다."));
        hide_code_entry();
        update_readiness();
        break;
      case 429:
        message->setText(u("코드 요청이 너무 많습니다. 잠시 후 다시 시도해 주세요."));
        break;
      default:
        log_error("회원가입 코드 요청 실패: " + (a.status ? "HTTP " + std::to_string(a.status) + " " : std::string()) + a.error);
        w_.message(QMessageBox::Critical, u("오류"),
                   u("오류 발생:") + " " + (a.status == 502 ? u("코드 메일을 보내지 못했습니다.") : no_answer_text()));
        break;
    }
    emit code_requested();
  });
}

void SignUpPage::newlog() {
  auto* message = need<QLabel>(w_, "label_signup_message");
  const QString code = need<QLineEdit>(w_, "lineEdit_signup_code")->text().trimmed();
  const QString email = need<QLineEdit>(w_, "lineEdit_signup_email")->text();
  if (code.isEmpty()) {
    message->setText(u("코드가 일치하지 않습니다."));
    emit create_done();
    return;
  }
  need<QWidget>(w_, "pushButton_signup_create")->setEnabled(false);
  pages_.login->begin("newlog");
  const bool have_grant = !grant_.isEmpty() && grant_email_ == email && grant_code_ == code;
  const std::string cached = s(grant_);
  const std::string e = s(email), c = s(code);
  run_in_background<CodeAnswer>(
      this,
      [have_grant, cached, e, c] {
        if (have_grant) {
          CodeAnswer a;
          a.status = 200;
          a.grant = cached;
          return a;
        }
        return verify_code("signup", e, c);
      },
      [this, email, code](CodeAnswer a) {
        pages_.login->end("newlog");
        need<QWidget>(w_, "pushButton_signup_create")->setEnabled(true);
        auto* message = need<QLabel>(w_, "label_signup_message");
        if (a.status == 403) {
          message->setText(u("코드가 일치하지 않습니다."));
          emit create_done();
          return;
        }
        if (a.status == 410) {
          message->setText(u("코드가 만료되었습니다. 코드를 다시 요청해 주세요."));
          emit create_done();
          return;
        }
        if (!a.ok()) {
          log_error("Login Error2: 코드 확인 실패 " + (a.status ? "HTTP " + std::to_string(a.status) + " " : std::string()) + a.error);
          message->setText(no_answer_text());
          emit create_done();
          return;
        }
        grant_ = u(a.grant);
        grant_email_ = email;
        grant_code_ = code;
        if (!ready()) {
          message->setText(u("회원정보를 확인해 주세요."));
          emit create_done();
          return;
        }
        const std::string id = s(need<QLineEdit>(w_, "lineEdit_signup_id")->text());
        const std::string pw = s(need<QLineEdit>(w_, "lineEdit_signup_pw")->text());
        const std::string address = s(email);
        const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
        const std::string grant = a.grant;
        pages_.login->begin("newlog");
        run_in_background<bool>(
            this,
            [id, pw, address, today, grant] {
              GatewayExtras extras;
              extras.grant = grant;
              extras.device = device_token(true);
              return mysqll_with(sql::kInsertMember, {id, pw, address, today}, extras).has_value();
            },
            [this](bool inserted) {
              pages_.login->end("newlog");
              if (!inserted) {
                // The grant may be spent; a new code is needed.
                log_error("Login Error2: 회원 정보를 저장하지 못했습니다");
                grant_.clear();
                need<QLabel>(w_, "label_signup_message")
                    ->setText(u("가입하지 못했습니다. 코드를 다시 요청해 주세요. "
                                "(한 컴퓨터에서 만들 수 있는 계정은 세 개까지입니다.)"));
                emit create_done();
                return;
              }
              try {
                grant_.clear();
                w_.message(QMessageBox::Information, u("경고"),
                           u("Plimora에 가입되었습니다.<br> 이제 워드는 Plim에게 맡기고 더 중요한 일에 집중하세요."));
                w_.show_page(Page::SignIn);
                pages_.login->_reset_login_ui();
              } catch (const std::exception& e) {
                log_error(std::string("Login Error2: ") + e.what());
              }
              emit create_done();
            });
      });
}

}  // namespace plimora::accounts
