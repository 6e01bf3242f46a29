#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vantorel {

// The change hook of an observable reference object: every observer is told *before* a published
// property of the owner changes, so one subscription serves a view for all of the owner's properties.
// Main thread only.
class ObservableObject {
public:
  using Observer = std::function<void()>;
  using ObserverID = std::uint64_t;

  ObservableObject() = default;
  ObservableObject(const ObservableObject&) = delete;
  ObservableObject& operator=(const ObservableObject&) = delete;

  // Returns the id to unsubscribe with; ids are never reused.
  ObserverID subscribe(Observer observer);
  // False when the id is not subscribed (already removed, or never given out).
  bool unsubscribe(ObserverID id);

  // Tells every observer that a change is about to happen. An observer may subscribe or unsubscribe
  // observers (itself included) while it is told; one removed meanwhile is not called.
  void objectWillChange();

private:
  std::vector<std::pair<ObserverID, Observer>> observers;
  ObserverID nextID = 1;
};

} // namespace vantorel
