#include "accounts/sign_in_hooks.h"

#include <map>

namespace plimora {

std::function<void(WindowClass&)>& version_check_hook() {
  static std::function<void(WindowClass&)> hook;
  return hook;
}

std::function<void(WindowClass&)>& self_test_recommendation_hook() {
  static std::function<void(WindowClass&)> hook;
  return hook;
}

std::function<void(WindowClass&)>& worker_stop_hook(const std::string& name) {
  static std::map<std::string, std::function<void(WindowClass&)>> hooks;
  return hooks[name];
}

}  // namespace plimora
