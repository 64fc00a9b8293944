// Ending the program from anywhere with a given exit code. A running event loop ends at once; a
// request made before the loop starts (while the window is built, or while the splash screen
// processes events) keeps the loop from starting at all.
#pragma once

#include <optional>

class QCoreApplication;

namespace plimora {

void request_exit(int code);
// The code asked for, when an exit was requested.
std::optional<int> exit_requested();
// Forgets a request (tests).
void forget_exit_request();

// Runs the application's event loop unless an exit was requested; returns the requested code, or
// the loop's own result.
int run_event_loop(QCoreApplication& app);

}  // namespace plimora
