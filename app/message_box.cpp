#include "app/message_box.h"

namespace plimora {

namespace {
MessageBoxRunner& runner() {
  static MessageBoxRunner r;
  return r;
}
}  // namespace

void run_message_box(QMessageBox& box) {
  if (runner())
    runner()(box);
  else
    box.exec();
}

MessageBoxRunner set_message_box_runner(MessageBoxRunner r) {
  MessageBoxRunner previous = std::move(runner());
  runner() = std::move(r);
  return previous;
}

}  // namespace plimora
