// How a finished recognition starts its document job when the automatic start is ticked: by
// default the launcher's "hwps" handler of the window, or the job page when there is none.
#pragma once

#include <functional>

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

// Called with the window once the finished job's row is selected in the job list.
std::function<void(WindowClass&)>& start_conversion_hook();

}  // namespace plimora::jobs
