#include "app/exit_request.h"

#include <QCoreApplication>

namespace plimora {

namespace {
std::optional<int> g_requested;
}  // namespace

void request_exit(int code) {
  if (!g_requested) g_requested = code;
  QCoreApplication::exit(*g_requested);  // does nothing while no loop runs
}

std::optional<int> exit_requested() { return g_requested; }

void forget_exit_request() { g_requested.reset(); }

int run_event_loop(QCoreApplication& app) {
  if (g_requested) return *g_requested;
  const int code = app.exec();
  return g_requested.value_or(code);
}

}  // namespace plimora
