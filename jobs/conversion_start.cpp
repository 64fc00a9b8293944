#include "jobs/conversion_start.h"

#include "app/window_class.h"

namespace plimora::jobs {

std::function<void(WindowClass&)>& start_conversion_hook() {
  static std::function<void(WindowClass&)> hook = [](WindowClass& w) { w.show_page(Page::Job); };
  return hook;
}

}  // namespace plimora::jobs
