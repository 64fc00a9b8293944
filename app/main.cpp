// The Plimora desktop client.
#include "accounts/accounts_extension.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  plimora::initialize_process(argc, argv);
  plimora::register_accounts_extension();
  return plimora::run_main(argc, argv);
}
