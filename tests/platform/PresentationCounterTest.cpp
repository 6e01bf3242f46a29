#include "platform/PresentationCounter.hpp"

#include "platform/Uptime.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

TEST(PresentationCounter, StartsAtZeroAndCountsEachFrameWithItsStamp) {
  PresentationCounter counter;
  EXPECT_EQ(counter.read().count, 0u);
  EXPECT_EQ(counter.read().stamp, 0.0);

  counter.recordPresentedFrame(12.5);
  counter.recordPresentedFrame(12.75);
  EXPECT_EQ(counter.read().count, 2u);
  EXPECT_EQ(counter.read().stamp, 12.75);

  const double before = uptime();
  counter.recordPresentedFrame();
  const auto reading = counter.read();
  EXPECT_EQ(reading.count, 3u);
  EXPECT_GE(reading.stamp, before);
  EXPECT_LE(reading.stamp, uptime());
}

TEST(PresentationCounter, CountsFramesFromOtherThreadsWithoutLosingAny) {
  PresentationCounter counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter, t] {
      for (int i = 0; i < 2000; ++i) counter.recordPresentedFrame(1.0 + t);
    });
  }
  for (int i = 0; i < 2000; ++i) {
    const auto reading = counter.read(); // count and stamp belong together
    EXPECT_TRUE(reading.count == 0 ? reading.stamp == 0 : reading.stamp >= 1.0);
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.read().count, 8000u);
}

TEST(PresentationCounter, TheStampNeverGoesBackWhileFramesAreCounted) {
  // The uptime is read under the lock: a thread held up on the lock must not store an older time after
  // a later frame's, or the frame-rate estimate sees time run backwards.
  PresentationCounter counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 20000; ++i) counter.recordPresentedFrame();
    });
  }
  PresentationCounter::Reading last;
  bool backwards = false;
  while (last.count < 80000 && !backwards) {
    const auto reading = counter.read();
    backwards = reading.count < last.count || (reading.count > last.count && reading.stamp < last.stamp);
    last = reading;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(backwards) << "stamp fell back at count " << last.count;
}

} // namespace vantorel
