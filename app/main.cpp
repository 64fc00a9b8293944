// The Plimora desktop client.
#include "app/startup.h"

int main(int argc, char** argv) {
  plimora::initialize_process(argc, argv);
  return plimora::run_main(argc, argv);
}
