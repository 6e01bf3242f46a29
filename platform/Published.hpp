#pragma once

#include "platform/ObservableObject.hpp"

#include <utility>

namespace vantorel {

// A published property of an observable owner: every write first notifies the owner's observers, then
// stores the value (also when it equals the old one, so a write always reaches the views).
template <typename T> class Published {
public:
  explicit Published(ObservableObject& owner, T initial = T{}) : owner(&owner), value(std::move(initial)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value; }
  operator const T&() const { return value; }

  void set(T newValue) {
    owner->objectWillChange();
    value = std::move(newValue);
  }
  Published& operator=(T newValue) {
    set(std::move(newValue));
    return *this;
  }

private:
  ObservableObject* owner;
  T value;
};

} // namespace vantorel
