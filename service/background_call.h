// Runs a piece of network work on its own thread and hands its result to `done` on the thread
// of `context` (the window), unless `context` is gone by then. The work must not touch widgets.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace plimora {

template <class T>
QThread* run_in_background(QObject* context, std::function<T()> work, std::function<void(T)> done) {
  auto result = std::make_shared<T>();
  QThread* thread = QThread::create([work = std::move(work), result] {
    try {
      *result = work();
    } catch (...) {
      // The work reports its own failures in T; an escaped one leaves T's empty value.
    }
  });
  QObject::connect(thread, &QThread::finished, context, [result, done = std::move(done)] { done(std::move(*result)); });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return thread;
}

}  // namespace plimora
