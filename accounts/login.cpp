#include "accounts/login.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "accounts/device_token.h"
#include "accounts/form_helpers.h"
#include "accounts/notices.h"
#include "accounts/sign_in_hooks.h"
#include "app/window_class.h"
#include "core/log.h"
#include "core/version.h"
#include "service/background_call.h"
#include "service/sql_worker.h"
#include "service/statements.h"

namespace plimora::accounts {

namespace {

std::string s(const QString& q) { return q.toStdString(); }

void run_hook(std::function<void(WindowClass&)>& hook, WindowClass& w, const char* failure_prefix) {
  if (!hook) return;
  try {
    hook(w);
  } catch (const std::exception& e) {
    log_error(std::string(failure_prefix) + e.what());
  }
}

}  // namespace

LoginFlow::LoginFlow(WindowClass& w, AccountPages& pages) : QObject(&w), w_(w), pages_(pages) {
  auto_login_timer_ = new QTimer(this);
  auto_login_timer_->setSingleShot(true);
  auto_login_timer_->setInterval(kAutoLoginWaitMs);
  connect(auto_login_timer_, &QTimer::timeout, this, [this] { no_auto_login_answer(); });
  exit_ = [](int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  };
  set_result_handler("notice", [this](const GatewayAnswer& rows) { pages_.notices->info(rows); });
  set_result_handler("auto_login", [this](const GatewayAnswer& rows) { process_auto_login_result(rows); });
  // The periodic check's answer: a pending job restarts the poller through the job list.
  set_result_handler("pending_check", [this](const GatewayAnswer& rows) {
    if (has_rows(rows)) w_.run_handler("pending_jobs_found");
  });
}

void LoginFlow::begin(const QString& identifier) {
  ++pending_[identifier];
  w_.setCursor(Qt::WaitCursor);
}

void LoginFlow::end(const QString& identifier) {
  auto it = pending_.find(identifier);
  if (it != pending_.end() && --*it <= 0) pending_.erase(it);
  if (pending_.isEmpty()) w_.setCursor(Qt::ArrowCursor);
}

void LoginFlow::set_result_handler(const QString& identifier, std::function<void(const GatewayAnswer&)> handler) {
  dispatch_.insert(identifier, std::move(handler));
}

SqlWorker* LoginFlow::start_query(const std::string& sql, const SqlParams& params, const QString& identifier,
                                  bool failure_to_erro_result) {
  auto* worker = new SqlWorker(sql, params, identifier);
  connect(worker, &SqlWorker::finished, this, &LoginFlow::handle_sql_result, Qt::QueuedConnection);
  if (failure_to_erro_result)
    connect(worker, &SqlWorker::error, this, &LoginFlow::erro_result, Qt::QueuedConnection);
  else
    connect(worker, &SqlWorker::error, this, &LoginFlow::handle_sql_error, Qt::QueuedConnection);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  workers_.insert(identifier, worker);
  begin(identifier);
  worker->start();
  return worker;
}

void LoginFlow::load_initial_data_async() {
  start_query(sql::kNoticesAtStart, {}, "notice", true);
  try {
    const std::string token = device_token(false);
    if (token.empty()) {
      auto_login_settled_ = true;
      w_.show_page(Page::SignIn);
      return;
    }
    start_query(sql::kMemberByMac, {token}, "auto_login");
    auto_login_timer_->start();
  } catch (const std::exception& e) {
    log_error(std::string("MAC 주소 확인 또는 자동 로그인 요청 중 오류: ") + e.what());
    auto_login_settled_ = true;
    w_.show_page(Page::SignIn);
  }
}

void LoginFlow::no_auto_login_answer() {
  // The start page never strands the user: without an answer the sign-in page shows, saying why.
  if (auto_login_settled_) return;
  auto_login_settled_ = true;
  auto_login_timer_->stop();
  if (session().signed_in()) return;
  if (auto* status = w_.widget<QLabel>("label_login_status")) {
    status->setWordWrap(true);  // the long text must not be cut at the card's edge
    status->setText(communication_failure_text());
  }
  w_.show_page(Page::SignIn);
}

void LoginFlow::handle_sql_result(const GatewayAnswer& result, const QString& identifier) {
  try {
    auto it = dispatch_.find(identifier);
    if (it != dispatch_.end() && *it) (*it)(result);
    end(identifier);
  } catch (const std::exception& e) {
    log_error("handle_sql_result Error (" + s(identifier) + "): " + e.what());
    end(identifier);
    w_.setCursor(Qt::ArrowCursor);
  }
  workers_.remove(identifier);
}

void LoginFlow::handle_sql_error(const QString& error_message, const QString& identifier) {
  log_error("SQL Error (" + s(identifier) + "): " + s(error_message));
  if (identifier == "auto_login") no_auto_login_answer();
  end(identifier);
  workers_.remove(identifier);
}

void LoginFlow::erro_result(const QString& message, const QString& identifier) {
  log_error("SQL Error (" + s(identifier) + "): " + s(message));
  if (auto* status = w_.widget<QLabel>("label_start_status")) status->setText(u("실패"));
  if (auto* area = w_.widget<QLabel>("label_start_message")) {
    area->setWordWrap(true);
    area->setText(communication_failure_text());
  }
  end(identifier);
  workers_.remove(identifier);
}

Session LoginFlow::session_from_row(const GatewayAnswer& row) {
  Session values;
  values.고유번호 = integer_of(row, "회원고유번호");
  values.id = text_of(row, "id");
  values.pw = text_of(row, "pw");
  values.emm = text_of(row, "email");
  values.설정 = text_of(row, "설정");
  values.저장형식 = text_of(row, "저장형식");
  return values;
}

void LoginFlow::process_auto_login_result(const GatewayAnswer& rows) {
  if (auto_login_settled_ && w_.current_page() != Page::Start) return;  // the sign-in page already took over
  auto_login_settled_ = true;
  auto_login_timer_->stop();
  if (session().signed_in()) return;
  if (!has_rows(rows)) {
    w_.show_page(Page::SignIn);
    return;
  }
  start_session(session_from_row(rows[0]));
  run_hook(version_check_hook(), w_, "업데이트 실패 Error: ");
  if (!session().설정.empty()) w_.run_handler("apply_settings");
  need<QLabel>(w_, "label_user")->setText(u(session().id) + u("님"));
  w_.menuBar()->setVisible(true);
  w_.loginseting();
  pages_.notices->알림();
  w_.show_page(Page::Main);
}

void LoginFlow::loginb() {
  // A signed-in user may sign in again (the password change leads to the sign-in page).
  if (signing_in_) return;
  auto* status = need<QLabel>(w_, "label_login_status");
  status->setText(u("[로그인 정보 확인중...]"));
  const QString typed_id = need<QLineEdit>(w_, "id")->text();
  const QString typed_pw = need<QLineEdit>(w_, "pw")->text();
  const bool remember = need<QCheckBox>(w_, "checkBox_autologin")->isChecked();
  signing_in_ = true;
  if (auto* button = w_.widget<QAbstractButton>("btn_4")) button->setEnabled(false);
  begin("loginb");
  const std::string id = s(typed_id), pw = s(typed_pw);
  run_in_background<std::optional<GatewayAnswer>>(
      this, [id, pw] { return mysqll(sql::kMemberByLogin, {id, pw}); },
      [this, typed_id, typed_pw, remember](std::optional<GatewayAnswer> answer) {
        signing_in_ = false;
        if (auto* button = w_.widget<QAbstractButton>("btn_4")) button->setEnabled(true);
        end("loginb");
        sign_in_manual_answer(typed_id, typed_pw, remember, answer);
      });
}

void LoginFlow::sign_in_manual_answer(const QString& typed_id, const QString& typed_pw, bool remember,
                                      const std::optional<GatewayAnswer>& answer) {
  auto* status = need<QLabel>(w_, "label_login_status");
  try {
    if (!answer) throw std::runtime_error("서버가 응답하지 않습니다");
    if (!has_rows(*answer)) {
      status->setText(u("[로그인 정보가 잘못되었습니다.]"));
      return;
    }
    start_session(session_from_row((*answer)[0]));
    const Session now = session();
    if (!now.설정.empty()) w_.run_handler("apply_settings");
    need<QLabel>(w_, "label_user")->setText(u(now.id) + u("님"));
    // Remember this computer, or forget whichever one the account remembered.
    std::string mac, name, password;
    if (remember) {
      mac = device_token(true);
      name = now.id;
      password = now.pw;
    } else {
      name = s(typed_id);
      password = s(typed_pw);
    }
    begin("remember");
    run_in_background<bool>(
        this, [mac, name, password] { return mysqll(sql::kSetMacByLogin, {mac, name, password}).has_value(); },
        [this](bool) { end("remember"); });
    run_hook(version_check_hook(), w_, "업데이트 실패 Error: ");
    need<QLabel>(w_, "label_account_id")->setText(u(now.id));
    w_.menuBar()->setVisible(true);
    w_.loginseting();
    pages_.notices->알림();
    pages_.notices->update_event_image();
    w_.show_page(Page::Main);
    run_hook(self_test_recommendation_hook(), w_, "시스템 테스트 권장 확인 오류: ");
  } catch (const std::exception& e) {
    log_error(std::string("Login Error: ") + e.what());
    log_error("Login id: " + session().id + ", " + kVersion);
    // Say that the server did not answer, instead of "checking" for ever.
    if (!session().signed_in()) {
      status->setWordWrap(true);
      status->setText(communication_failure_text());
    }
  }
}

void LoginFlow::logout() {
  for (const std::string& name : worker_stop_order()) {
    auto& stop = worker_stop_hook(name);
    if (!stop) continue;
    try {
      stop(w_);
    } catch (const std::exception& e) {
      log_error("Error stopping thread '" + name + "': " + e.what());
    }
  }
  const Session now = session();
  if (now.id.empty() || now.pw.empty()) {
    exit_(0);
    return;
  }
  begin("logout");
  if (auto* button = w_.widget<QAbstractButton>("commandLinkButton_50")) button->setEnabled(false);
  run_in_background<int>(
      this,
      [now] {
        try {
          if (!mysqll(sql::kClearMacByLogin, {now.id, now.pw}))
            log_warning("Failed to clear MAC address for user '" + now.id + "' in DB.");
        } catch (const std::exception& e) {
          log_error(std::string("Error updating MAC address in DB during logout: ") + e.what());
        }
        return 0;
      },
      [this](int) {
        end("logout");
        exit_(0);
      });
}

void LoginFlow::_reset_login_ui() {
  for (const char* name : {"label_signup_code", "label_signup_code_2", "lineEdit_signup_code", "pushButton_signup_code",
                           "label_signup_code_hint", "pushButton_signup_create", "lineEdit_signup_held_code"})
    if (auto* widget = w_.widget<QWidget>(u(name))) widget->hide();
  for (const char* name : {"id", "pw", "lineEdit_recover_id", "lineEdit_recover_email", "lineEdit_signup_id",
                           "lineEdit_signup_email", "lineEdit_signup_pw", "lineEdit_signup_pw2", "lineEdit_signup_code",
                           "lineEdit_signup_held_code"})
    if (auto* field = w_.widget<QLineEdit>(u(name))) {
      field->clear();
      reset_colour(field);
    }
  for (const char* name : {"label_login_status", "label_recover_result", "label_signup_id_status",
                           "label_signup_pw_mismatch", "label_signup_message"})
    if (auto* label = w_.widget<QLabel>(u(name))) label->clear();
  if (auto* email_status = w_.widget<QLabel>("label_signup_email_status"))
    email_status->setText(u("입력 후 Tab 또는 엔터를 눌러주세요"));
  if (auto* remember = w_.widget<QCheckBox>("checkBox_autologin")) remember->setChecked(false);
}

}  // namespace plimora::accounts
