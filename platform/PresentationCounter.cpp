#include "platform/PresentationCounter.hpp"

#include "platform/Uptime.hpp"

namespace vantorel {

void PresentationCounter::recordPresentedFrame() {
  // The clock is read under the lock, so that a later count never carries an earlier stamp.
  const std::lock_guard guard(lock);
  count += 1;
  stamp = uptime();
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
