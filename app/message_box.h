// Every modal message box of the client is shown through one function, so that tests answer
// boxes without a person and notice any box they did not expect.
#pragma once

#include <QMessageBox>
#include <functional>

namespace plimora {

// Shows `box` and returns once it is answered; box.clickedButton() then tells which button ended
// it (none when it was closed).
using MessageBoxRunner = std::function<void(QMessageBox& box)>;

// Shows the box through the process's runner: box.exec() unless replaced.
void run_message_box(QMessageBox& box);
// Replaces the process's runner (an empty one restores box.exec()); returns the previous one.
MessageBoxRunner set_message_box_runner(MessageBoxRunner runner);

}  // namespace plimora
