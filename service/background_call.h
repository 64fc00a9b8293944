// Runs a piece of network work on its own thread and hands its result to `done` on the thread
// of `context` (the window), unless `context` is gone by then. The work must not touch widgets.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/log.h"

namespace plimora {

template <class T>
QThread* run_in_background(QObject* context, std::function<T()> work, std::function<void(T)> done) {
  auto result = std::make_shared<T>();
  QThread* thread = QThread::create([work = std::move(work), result] {
    // The work reports its own failures in T; an escaped one is logged and leaves T's empty value.
    try {
      *result = work();
    } catch (const std::exception& e) {
      log_error(std::string("작업 스레드 오류: ") + e.what());
    } catch (...) {
      log_error("작업 스레드 오류: unknown error");
    }
  });
  QObject::connect(thread, &QThread::finished, context, [result, done = std::move(done)] { done(std::move(*result)); });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return thread;
}

}  // namespace plimora
