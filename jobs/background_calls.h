// Network calls of the window's pages, run on threads of their own: the work runs off the GUI
// thread and its result comes back to the GUI thread, unless the owner has gone meanwhile. The
// owner waits for its running calls when it is destroyed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace plimora::jobs {

class BackgroundCalls : public QObject {
 public:
  using QObject::QObject;
  ~BackgroundCalls() override { wait_all(); }

  template <class R>
  void run(std::function<R()> work, std::function<void(R)> done) {
    QPointer<BackgroundCalls> self(this);
    QThread* t = QThread::create([work = std::move(work), done = std::move(done), self]() mutable {
      auto result = std::make_shared<R>(work());
      if (!self) return;
      QMetaObject::invokeMethod(
          self.data(), [done, result] { done(std::move(*result)); }, Qt::QueuedConnection);
    });
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    threads_.erase(std::remove(threads_.begin(), threads_.end(), QPointer<QThread>()), threads_.end());
    threads_.push_back(t);
    t->start();
  }

  // True while a call started here is still running.
  bool busy() const {
    for (const auto& t : threads_)
      if (t && t->isRunning()) return true;
    return false;
  }

  void wait_all() {
    for (auto& t : threads_)
      if (t) t->wait();
    threads_.clear();
  }

 private:
  std::vector<QPointer<QThread>> threads_;
};

}  // namespace plimora::jobs
