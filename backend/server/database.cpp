#include "backend/server/database.h"

namespace plimora::backend {

ConnectionPool::ConnectionPool(Factory factory, int size) : factory_(std::move(factory)), free_slots_(size) {}

ConnectionPool::Lease::~Lease() {
  if (pool_ && conn_) pool_->give_back(std::move(conn_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || free_slots_ > 0; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  --free_slots_;
  lock.unlock();
  try {
    return Lease(*this, factory_());
  } catch (...) {
    lock.lock();
    ++free_slots_;
    available_.notify_one();
    throw;
  }
}

void ConnectionPool::give_back(std::unique_ptr<Connection> c) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (c->healthy()) {
    idle_.push_back(std::move(c));
  } else {
    ++free_slots_;  // dropped; the next acquire opens a fresh one
  }
  available_.notify_one();
}

}  // namespace plimora::backend
