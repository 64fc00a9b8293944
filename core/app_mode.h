// The process-wide application mode: normal (equation objects) or lite (mathematics as text).
// Written only on the GUI thread by the mode switch. A conversion worker pins the mode it
// started with on its own thread, so a switch from the menu never reaches a running job.
#pragma once

#include <atomic>

namespace plimora {

class AppModeFlag {
 public:
  // The calling thread's pinned mode when it has one, else the process-wide flag.
  bool load() const;
  operator bool() const { return load(); }
  // Sets the process-wide flag (threads with a pin keep theirs).
  AppModeFlag& operator=(bool lite) {
    value_.store(lite);
    return *this;
  }

 private:
  std::atomic<bool> value_{false};
};

extern AppModeFlag is_lite_mode;

// While alive, the calling thread reads `lite` from is_lite_mode whatever the flag holds.
class ModePin {
 public:
  explicit ModePin(bool lite);
  ~ModePin();
  ModePin(const ModePin&) = delete;
  ModePin& operator=(const ModePin&) = delete;

 private:
  int previous_;
};

}  // namespace plimora
