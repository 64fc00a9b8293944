// The Plimora desktop client.
#include "accounts/accounts_extension.h"
#include "app/startup.h"
#include "mail/mail_window.h"

int main(int argc, char** argv) {
  plimora::initialize_process(argc, argv);
  plimora::register_accounts_extension();
  plimora::register_mail_extension();
  return plimora::run_main(argc, argv);
}
