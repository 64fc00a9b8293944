// Runs a blocking call (a gateway statement, an HTTPS request) on a thread of its own and hands
// its result to the GUI thread. The owner waits for every call it started before it goes away,
// so no call outlives the object it reports to.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace plimora::jobs {

class ThreadedCalls {
 public:
  explicit ThreadedCalls(QObject* receiver) : receiver_(receiver) {}
  ~ThreadedCalls() { wait_all(); }
  ThreadedCalls(const ThreadedCalls&) = delete;
  ThreadedCalls& operator=(const ThreadedCalls&) = delete;

  // `work` runs on a new thread; `then` runs afterwards on the receiver's thread with its result.
  template <class Work, class Then>
  void run(Work work, Then then) {
    prune();
    QObject* receiver = receiver_;
    ++in_flight_;
    std::unique_ptr<QThread> thread(
        QThread::create([this, receiver, work = std::move(work), then = std::move(then)]() mutable {
          auto result = work();
          QMetaObject::invokeMethod(
              receiver,
              [this, then = std::move(then), result = std::move(result)]() mutable {
                --in_flight_;
                then(std::move(result));
              },
              Qt::QueuedConnection);
        }));
    thread->start();
    threads_.push_back(std::move(thread));
  }

  // `work(post)` runs on a new thread; each post(fn) runs fn on the receiver's thread, in order.
  template <class Work>
  void run_posting(Work work) {
    prune();
    QObject* receiver = receiver_;
    ++in_flight_;
    std::unique_ptr<QThread> thread(QThread::create([this, receiver, work = std::move(work)]() mutable {
      auto post = [receiver](std::function<void()> fn) {
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
      };
      work(post);
      QMetaObject::invokeMethod(receiver, [this] { --in_flight_; }, Qt::QueuedConnection);
    }));
    thread->start();
    threads_.push_back(std::move(thread));
  }

  // Waits for every call still running. Their results are dropped if the receiver goes away
  // before its event loop delivers them.
  void wait_all() {
    for (auto& t : threads_) t->wait();
    threads_.clear();
  }
  // True while a call runs or its result has not reached the receiver yet.
  bool busy() {
    prune();
    return !threads_.empty() || in_flight_ > 0;
  }

 private:
  void prune() {
    threads_.remove_if([](const std::unique_ptr<QThread>& t) { return t->isFinished(); });
  }
  QObject* receiver_;
  int in_flight_ = 0;  // touched on the receiver's thread only
  std::list<std::unique_ptr<QThread>> threads_;
};

}  // namespace plimora::jobs
