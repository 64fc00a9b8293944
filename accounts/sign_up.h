// The sign-up page: name and address checks (the address's domain must have an MX record), the
// password twice, the mailed code that the back end draws, and the new member row.
#pragma once

#include <QObject>
#include <QString>

#include "accounts/account_pages.h"

namespace plimora::accounts {

class SignUpPage : public QObject {
  Q_OBJECT

 public:
  SignUpPage(WindowClass& w, AccountPages& pages);

  void setup_registration_ui();
  void idvid();
  void em();
  void pwvre();
  void pwvpw();
  void pin();
  void newlog();

  // All three hold: passwords equal (and long enough), name and address available.
  bool ready() const;

 signals:
  // Each step that waits for the network says when it is over.
  void name_checked();
  void address_checked();
  void code_requested();
  void create_done();

 private:
  void update_readiness();
  void hide_code_entry();

  WindowClass& w_;
  AccountPages& pages_;
  // The grant a correct code earned, kept with its address and code in case the page was not
  // ready yet when the code was checked.
  QString grant_, grant_email_, grant_code_;
};

}  // namespace plimora::accounts
