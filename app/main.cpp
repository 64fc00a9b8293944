// The Plimora desktop client.
#include "app/startup.h"
#include "jobs/recognition_jobs.h"

int main(int argc, char** argv) {
  plimora::initialize_process(argc, argv);
  plimora::jobs::register_recognition_jobs();
  return plimora::run_main(argc, argv);
}
