#include "jobs/conversion_start.h"

#include "app/window_class.h"

namespace plimora::jobs {

std::function<void(WindowClass&)>& start_conversion_hook() {
  // The launcher's start of the selected jobs ("hwps"), or the job page without a launcher.
  static std::function<void(WindowClass&)> hook = [](WindowClass& w) {
    if (!w.run_handler("hwps")) w.show_page(Page::Job);
  };
  return hook;
}

}  // namespace plimora::jobs
