#pragma once

#include "platform/MainQueue.hpp"

#include <QObject>
#include <functional>

namespace vantorel {

// Posts work to the Qt event loop of the thread that made the queue (the main thread).
class QtMainQueue final : public MainQueue {
public:
  QtMainQueue() = default;
  QtMainQueue(const QtMainQueue&) = delete;
  QtMainQueue& operator=(const QtMainQueue&) = delete;

  // Safe from any thread; a task posted after the queue is destroyed is dropped with its context.
  void post(std::function<void()> task) override;

private:
  QObject context; // lives on the main thread, so queued calls run there
};

} // namespace vantorel
