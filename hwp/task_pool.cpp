#include "hwp/task_pool.h"

#include <algorithm>
#include <system_error>

namespace plimora::hwp {

TaskPool::TaskPool(std::size_t workers, std::size_t max_queued) : max_queued_(std::max<std::size_t>(1, max_queued)) {
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the caller runs the rest
    }
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();  // left by a caller that gave up; the data they use may be gone
  }
  queued_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::run(std::function<void()>& job) {
  try {
    job();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::current_exception();
  }
}

void TaskPool::run_oldest_here(std::unique_lock<std::mutex>& lock) {
  std::function<void()> oldest = std::move(jobs_.front());
  jobs_.pop_front();
  ++running_;
  lock.unlock();
  run(oldest);
  lock.lock();
  --running_;
}

void TaskPool::submit(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (jobs_.size() >= max_queued_ || (threads_.empty() && !jobs_.empty())) run_oldest_here(lock);
  jobs_.push_back(std::move(job));
  lock.unlock();
  queued_.notify_one();
}

void TaskPool::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!jobs_.empty()) run_oldest_here(lock);
  idle_.wait(lock, [this] { return running_ == 0 && jobs_.empty(); });
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

void TaskPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    run(job);
    lock.lock();
    --running_;
    if (running_ == 0 && jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace plimora::hwp
