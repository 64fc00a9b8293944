// The Plimora desktop client.
#include "accounts/accounts_extension.h"
#include "app/startup.h"
#include "jobs/launch_extension.h"

int main(int argc, char** argv) {
  plimora::initialize_process(argc, argv);
  plimora::register_accounts_extension();
  plimora::jobs::register_launch_extension();
  return plimora::run_main(argc, argv);
}
