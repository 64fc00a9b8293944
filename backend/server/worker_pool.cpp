#include "backend/server/worker_pool.h"

#include <chrono>
#include <thread>

namespace plimora::backend {

WorkerPool::WorkerPool(size_t min_threads, size_t max_threads, int idle_seconds)
    : min_(std::max<size_t>(1, min_threads)), max_(std::max(max_threads, std::max<size_t>(1, min_threads))), idle_seconds_(idle_seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < min_; ++i) {
    ++threads_;
    std::thread([this] { work(true); }).detach();
  }
  peak_ = threads_;
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(fn));
  if (idle_ < jobs_.size() && threads_ < max_ && !stopping_) {
    ++threads_;
    peak_ = std::max(peak_, threads_);
    std::thread([this] { work(false); }).detach();
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

size_t WorkerPool::threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

size_t WorkerPool::peak_threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

void WorkerPool::work(bool permanent) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    auto ready = [this] { return stopping_ || !jobs_.empty(); };
    bool woke = true;
    if (permanent) {
      wake_.wait(lock, ready);
    } else {
      woke = wake_.wait_for(lock, std::chrono::seconds(idle_seconds_), ready);
    }
    --idle_;
    if (jobs_.empty() && (stopping_ || !woke)) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --threads_;
  ended_.notify_all();
}

}  // namespace plimora::backend
