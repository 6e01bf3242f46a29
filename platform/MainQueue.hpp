#pragma once

#include <functional>

namespace vantorel {

// Hands work back to the main thread (a background result, a focus change after the view tree is built).
class MainQueue {
public:
  virtual ~MainQueue() = default;

  // Callable from any thread; the task runs later on the main thread, tasks in the order posted.
  virtual void post(std::function<void()> task) = 0;
};

} // namespace vantorel
