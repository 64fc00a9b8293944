// The Plimora desktop client.
#include "accounts/accounts_extension.h"
#include "app/startup.h"
#include "app/update_check.h"
#include "core/command_line.h"
#include "jobs/launch_extension.h"
#include "jobs/recognition_jobs.h"
#include "mail/mail_window.h"
#include "selftest/self_test.h"

int main(int argc, char** argv) {
  if (auto done = plimora::answer_help_or_version(
          argc, argv, "plimora",
          "usage: plimora [up] [Qt options]\n"
          "The Plimora desktop client (PDF to HWP conversion).\n"
          "  up           started by the updater after an update\n"
          "  Qt options   Qt's own options, for example -platform NAME or -style NAME\n"
          "  --help       this text\n"
          "  --version    the program's version\n"))
    return *done;
  plimora::initialize_process(argc, argv);
  plimora::register_accounts_extension();
  plimora::jobs::register_recognition_jobs();
  plimora::jobs::register_launch_extension();
  plimora::register_mail_extension();
  plimora::selftest::register_selftest_extension();
  plimora::register_update_check();
  return plimora::run_main(argc, argv);
}
