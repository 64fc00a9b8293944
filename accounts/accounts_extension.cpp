#include "accounts/accounts_extension.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QVariant>

#include "accounts/account_pages.h"
#include "accounts/form_helpers.h"
#include "accounts/login.h"
#include "accounts/notices.h"
#include "accounts/password.h"
#include "accounts/session.h"
#include "accounts/sign_up.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "service/background_call.h"
#include "service/statements.h"

namespace plimora {

namespace accounts {

namespace {

constexpr char kPagesProperty[] = "plimora_account_pages";

// Owns the controllers of one window; they are the window's children, removed with this.
class AccountsExtension : public WindowExtension {
 public:
  ~AccountsExtension() override {
    if (window_) window_->setProperty(kPagesProperty, QVariant());
    delete pages_.login;
    delete pages_.sign_up;
    delete pages_.password;
    delete pages_.notices;
  }

  void setup_registration_ui(WindowClass& w) override {
    attach(w);
    pages_.sign_up->setup_registration_ui();
    pages_.password->setup();
    pages_.login->_reset_login_ui();
  }

  void load_initial_data_async(WindowClass& w) override {
    attach(w);
    pages_.login->load_initial_data_async();
  }

  void loginseting(WindowClass& w, bool first_time) override {
    attach(w);
    // Step 2: the notices again, now for the signed-in user.
    pages_.login->begin("notice_reload");
    run_in_background<std::optional<GatewayAnswer>>(
        pages_.notices, [] { return mysqll(sql::kNotices, {}); }, [this](std::optional<GatewayAnswer> rows) {
          pages_.login->end("notice_reload");
          try {
            if (has_rows(rows)) pages_.notices->info(*rows);
          } catch (const std::exception& e) {
            log_error(std::string("공지사항 재로드 오류: ") + e.what());
          }
        });
    // Step 10: the signed-in name on the account page.
    if (auto* name = w.widget<QLabel>("label_account_id")) name->setText(u(session().id));
    if (first_time) {
      if (auto* change = w.widget<QAbstractButton>("pushButton_25"))
        QObject::connect(change, &QAbstractButton::clicked, pages_.password, [this] { pages_.password->pwch(); });
    }
  }

  AccountPages* pages() { return window_ ? &pages_ : nullptr; }

 private:
  void attach(WindowClass& w) {
    if (window_) return;
    window_ = &w;
    pages_.window = &w;
    pages_.notices = new Notices(w, pages_);
    pages_.login = new LoginFlow(w, pages_);
    pages_.sign_up = new SignUpPage(w, pages_);
    pages_.password = new PasswordPages(w, pages_);
    w.setProperty(kPagesProperty, QVariant::fromValue<void*>(&pages_));
    w.set_handler("loginb", [this] { pages_.login->loginb(); });
    w.set_handler("logout", [this] { pages_.login->logout(); });
    w.set_handler("pwck", [this] { pages_.password->pwck(); });
    w.set_handler("pwch", [this] { pages_.password->pwch(); });
    w.set_handler("firstwo", [this] { pages_.notices->firstwo(); });
    w.set_handler("update_event_image", [this] { pages_.notices->update_event_image(); });
  }

  QPointer<WindowClass> window_;
  AccountPages pages_;
};

}  // namespace

AccountPages* account_pages(WindowClass& w) {
  return static_cast<AccountPages*>(w.property(kPagesProperty).value<void*>());
}

}  // namespace accounts

void register_accounts_extension() {
  register_window_extension([] { return std::make_unique<accounts::AccountsExtension>(); });
}

}  // namespace plimora
