#pragma once

#include "platform/LinkedViewport.hpp"

namespace vantorel {

// A weak, non-owning reference to the newest 3-D view. A view attaches itself when it is made and
// detaches itself when it is destroyed; detaching an older view leaves a newer one linked.
class ViewportLink {
public:
  ViewportLink() = default;
  ViewportLink(const ViewportLink&) = delete;
  ViewportLink& operator=(const ViewportLink&) = delete;

  void attach(LinkedViewport& view) { current = &view; }
  // Clears the link only while it still refers to this view.
  void detach(const LinkedViewport& view) {
    if (current == &view) current = nullptr;
  }
  // The linked view, or null when there is none.
  LinkedViewport* get() const { return current; }

private:
  LinkedViewport* current = nullptr;
};

} // namespace vantorel
