// Passwords: the signed-in user's change on the account page, and recovery with a code the back
// end mails to the registered address.
#pragma once

#include <QObject>
#include <QString>

#include "accounts/account_pages.h"

namespace plimora::accounts {

class PasswordPages : public QObject {
  Q_OBJECT

 public:
  PasswordPages(WindowClass& w, AccountPages& pages);

  // Wiring of the recovery page (reset button, forgetting on leaving the page).
  void setup();
  void pwch();
  void pwck();
  // The reset step: the mailed code, the new password twice.
  void reset_password();

  bool holds_recovery() const { return !held_id_.isEmpty(); }

 signals:
  void change_done();
  void recovery_code_sent();
  void recovery_step_done();

 private:
  void show_reset_entries(bool show);
  void forget_recovery();

  WindowClass& w_;
  AccountPages& pages_;
  QString held_id_, held_email_;
};

}  // namespace plimora::accounts
