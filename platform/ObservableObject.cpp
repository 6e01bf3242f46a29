#include "platform/ObservableObject.hpp"

#include <algorithm>

namespace vantorel {

ObservableObject::ObserverID ObservableObject::subscribe(Observer observer) {
  const ObserverID id = nextID++;
  observers.emplace_back(id, std::move(observer));
  return id;
}

bool ObservableObject::unsubscribe(ObserverID id) {
  const auto found =
      std::find_if(observers.begin(), observers.end(), [id](const auto& entry) { return entry.first == id; });
  if (found == observers.end()) return false;
  observers.erase(found);
  return true;
}

void ObservableObject::objectWillChange() {
  // Observers may change the list while they run: walk a snapshot of the ids and call only those still
  // subscribed, each through its own copy so that unsubscribing itself cannot destroy the running call.
  std::vector<ObserverID> ids;
  ids.reserve(observers.size());
  for (const auto& entry : observers) ids.push_back(entry.first);
  for (const ObserverID id : ids) {
    const auto found = std::find_if(observers.begin(), observers.end(),
                                    [id](const auto& entry) { return entry.first == id; });
    if (found == observers.end()) continue;
    const Observer observer = found->second;
    if (observer) observer();
  }
}

} // namespace vantorel
