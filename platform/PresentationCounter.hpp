#pragma once

#include <cstdint>
#include <mutex>

namespace vantorel {

// Frames the renderer has presented, counted on the graphics thread and read on the main thread.
class PresentationCounter {
public:
  struct Reading {
    std::uint64_t count = 0; // frames presented so far
    double stamp = 0;        // uptime (s) at the last presented frame; 0 before the first
  };

  PresentationCounter() = default;
  PresentationCounter(const PresentationCounter&) = delete;
  PresentationCounter& operator=(const PresentationCounter&) = delete;

  // Called by the renderer once per successfully presented frame, from any thread.
  void recordPresentedFrame();
  // The same, with the uptime given (tests drive the renderer's clock with it).
  void recordPresentedFrame(double now);

  // count and stamp, read together.
  Reading read() const;

private:
  mutable std::mutex lock;
  std::uint64_t count = 0;
  double stamp = 0;
};

} // namespace vantorel
