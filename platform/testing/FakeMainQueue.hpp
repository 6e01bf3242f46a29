#pragma once

#include "platform/MainQueue.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vantorel::fakes {

// A main queue that holds posted tasks until the test runs them on its own thread.
class FakeMainQueue final : public MainQueue {
public:
  void post(std::function<void()> task) override {
    {
      const std::lock_guard guard(mutex);
      tasks.push_back(std::move(task));
    }
    posted.notify_all();
  }

  // Runs the tasks posted so far, in order (tasks they post wait for the next call); returns how many.
  std::size_t runPending() {
    std::vector<std::function<void()>> batch;
    {
      const std::lock_guard guard(mutex);
      batch.swap(tasks);
    }
    for (auto& task : batch) task();
    return batch.size();
  }

  std::size_t pendingCount() const {
    const std::lock_guard guard(mutex);
    return tasks.size();
  }

  // Waits until a task is pending (from a background thread); false when none arrived in time.
  bool waitForPost(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock guard(mutex);
    return posted.wait_for(guard, timeout, [this] { return !tasks.empty(); });
  }

private:
  mutable std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> tasks;
};

} // namespace vantorel::fakes
