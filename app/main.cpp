// The Plimora desktop client.
#include "app/startup.h"
#include "core/command_line.h"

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
  return plimora::run_main(argc, argv);
}
