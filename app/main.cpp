// The Plimora desktop client.
#include "app/startup.h"
#include "jobs/launch_extension.h"

int main(int argc, char** argv) {
  plimora::initialize_process(argc, argv);
  plimora::jobs::register_launch_extension();
  return plimora::run_main(argc, argv);
}
