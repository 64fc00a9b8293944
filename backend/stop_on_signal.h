// Stops a server on SIGINT or SIGTERM, also when the signal arrives before the server's accept
// loop runs (a stop asked for then would be lost and the loop would never end).
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace plimora {

class StopOnSignal {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread and in the threads it starts afterwards;
  // call it first thing in main, before any thread starts.
  static sigset_t block() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &s, nullptr);
    return s;
  }

  explicit StopOnSignal(std::function<void()> stop, std::function<void(int)> on_signal = {}) : signals_(block()) {
    waiter_ = std::thread([this, stop = std::move(stop), on_signal = std::move(on_signal)] {
      int sig = 0;
      sigwait(&signals_, &sig);
      if (loop_ended_) return;
      if (on_signal) on_signal(sig);
      // Asked again until the loop has ended: a stop before the loop started does nothing.
      while (!loop_ended_) {
        stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // Call once the server's loop has returned, for whatever reason.
  ~StopOnSignal() {
    loop_ended_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);  // wakes a waiter still in sigwait
    waiter_.join();
  }

 private:
  sigset_t signals_;
  std::atomic<bool> loop_ended_{false};
  std::thread waiter_;
};

}  // namespace plimora
