#include "app/window_extension.h"

namespace plimora {

namespace {
std::vector<WindowExtensionFactory>& factories() {
  static std::vector<WindowExtensionFactory> list;
  return list;
}
}  // namespace

void register_window_extension(WindowExtensionFactory factory) { factories().push_back(std::move(factory)); }

std::vector<std::unique_ptr<WindowExtension>> make_window_extensions() {
  std::vector<std::unique_ptr<WindowExtension>> made;
  for (const WindowExtensionFactory& f : factories())
    if (auto e = f()) made.push_back(std::move(e));
  return made;
}

void clear_window_extensions() { factories().clear(); }

}  // namespace plimora
