// What sign-in and sign-out call in other subsystems. Each hook is empty until the subsystem that
// owns it sets it at start-up; an empty hook is skipped.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plimora {

class WindowClass;

// The version check run at sign-in; it may end the process when an update starts.
std::function<void(WindowClass&)>& version_check_hook();
// Whether to recommend the system self-test, after a sign-in by name and password.
std::function<void(WindowClass&)>& self_test_recommendation_hook();
// Sign-out stops the running workers first, in this order: "hwp" (conversion), "working"
// (recognition poller), "upload". Each stopper asks its worker to stop and waits for it (at most
// 2000 ms); a throw is logged and sign-out goes on.
std::function<void(WindowClass&)>& worker_stop_hook(const std::string& name);
inline const std::vector<std::string>& worker_stop_order() {
  static const std::vector<std::string> order = {"hwp", "working", "upload"};
  return order;
}

}  // namespace plimora
