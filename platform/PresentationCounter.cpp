#include "platform/PresentationCounter.hpp"

#include "platform/Uptime.hpp"

namespace vantorel {

void PresentationCounter::recordPresentedFrame() {
  recordPresentedFrame(uptime());
}

void PresentationCounter::recordPresentedFrame(double now) {
  const std::lock_guard guard(lock);
  count += 1;
  stamp = now;
}

PresentationCounter::Reading PresentationCounter::read() const {
  const std::lock_guard guard(lock);
  return Reading{count, stamp};
}

} // namespace vantorel
