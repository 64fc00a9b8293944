// A few worker threads that run jobs handed to them in order. The queue is bounded: a caller
// that finds it full runs the oldest job itself, so jobs holding data never pile up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plimora::hwp {

class TaskPool {
 public:
  // `workers` threads beside the caller's; at most `max_queued` jobs wait.
  TaskPool(std::size_t workers, std::size_t max_queued);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> job);
  // Runs what is queued, waits for every job, then rethrows the first exception a job threw.
  void wait();

 private:
  void run(std::function<void()>& job);
  // Takes the oldest queued job and runs it on the calling thread (`lock` held on entry and exit).
  void run_oldest_here(std::unique_lock<std::mutex>& lock);
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  std::size_t max_queued_;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

}  // namespace plimora::hwp
