#pragma once
// Work that may wait on a disk (a destination folder on a slow or vanished
// medium), run away from the window thread: `work` runs on a thread of its
// own and `then` receives its result on the window thread, unless `context`
// is gone by then. The thread is detached, so a disk that never answers
// keeps only that thread waiting, never the window or the program's exit.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <thread>
#include <utility>

namespace pictorix::app {

template <typename Result>
void RunOffWindowThread(QObject* context, std::function<Result()> work, std::function<void(Result)> then) {
  QPointer<QObject> guard(context);
  std::thread([guard, work = std::move(work), then = std::move(then)]() mutable {
    Result result = work();
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application,
        [guard, then = std::move(then), result = std::move(result)]() mutable {
          if (guard) then(std::move(result));
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace pictorix::app
