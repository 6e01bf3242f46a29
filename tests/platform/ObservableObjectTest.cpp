#include "platform/ObservableObject.hpp"

#include "platform/Published.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// An owner with two published properties, the way the controller uses them.
struct Owner : ObservableObject {
  Published<int> count{*this, 4};
  Published<std::string> label{*this};
};

} // namespace

TEST(Published, NotifiesBeforeEveryWriteAndStoresAfter) {
  Owner owner;
  std::vector<int> seenCounts;
  owner.subscribe([&] { seenCounts.push_back(owner.count); });

  EXPECT_EQ(owner.count.get(), 4);
  owner.count = 7;
  owner.count.set(7); // an equal value still notifies
  owner.label = "Relay";

  // Each observer call sees the value from before that write.
  EXPECT_EQ(seenCounts, (std::vector<int>{4, 7, 7}));
  EXPECT_EQ(owner.count.get(), 7);
  EXPECT_EQ(owner.label.get(), "Relay");
}

TEST(ObservableObject, OneHookServesEveryObserverUntilUnsubscribed) {
  Owner owner;
  int first = 0;
  int second = 0;
  const auto firstID = owner.subscribe([&] { ++first; });
  const auto secondID = owner.subscribe([&] { ++second; });
  EXPECT_NE(firstID, secondID);

  owner.count = 1;
  EXPECT_TRUE(owner.unsubscribe(firstID));
  EXPECT_FALSE(owner.unsubscribe(firstID));
  owner.label = "x";

  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_FALSE(owner.unsubscribe(9999));
}

TEST(ObservableObject, ObserversMayChangeTheListWhileNotified) {
  Owner owner;
  int selfRemoving = 0;
  int removedByOther = 0;
  int added = 0;
  ObservableObject::ObserverID selfID = 0;
  ObservableObject::ObserverID victimID = 0;

  selfID = owner.subscribe([&] {
    ++selfRemoving;
    owner.unsubscribe(selfID);
    owner.unsubscribe(victimID);
    owner.subscribe([&] { ++added; });
  });
  victimID = owner.subscribe([&] { ++removedByOther; });

  owner.count = 1; // the victim is removed before its turn; the new observer waits for the next change
  owner.count = 2;

  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(removedByOther, 0);
  EXPECT_EQ(added, 1);
}

} // namespace vantorel
