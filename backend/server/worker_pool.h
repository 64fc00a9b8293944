// The HTTP server's workers: each connection holds one worker while it is open, so the pool grows
// from `min_threads` up to `max_threads` as connections arrive (a slow client then holds one thread,
// not the service). Past the cap, connections wait in the queue. Threads above the minimum end
// after a while without work.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace plimora::backend {

class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(size_t min_threads, size_t max_threads, int idle_seconds = 30);
  ~WorkerPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Threads now running, and the most there were.
  size_t threads() const;
  size_t peak_threads() const;

 private:
  void work(bool permanent);

  const size_t min_, max_;
  const int idle_seconds_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, ended_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0, idle_ = 0, peak_ = 0;
  bool stopping_ = false;
};

}  // namespace plimora::backend
