#pragma once

#include "platform/LinkedViewport.hpp"
#include "platform/PresentationCounter.hpp"
#include "platform/ViewportLink.hpp"

namespace vantorel::fakes {

// A 3-D view stand-in that registers itself on the link for its lifetime, as the real view does.
class FakeViewport final : public LinkedViewport {
public:
  explicit FakeViewport(ViewportLink& link) : link(link) { link.attach(*this); }
  ~FakeViewport() override { link.detach(*this); }
  FakeViewport(const FakeViewport&) = delete;
  FakeViewport& operator=(const FakeViewport&) = delete;

  bool hasRenderer = true; // false: the renderer's set-up failed, so there is no counter
  PresentationCounter counter;
  int firstResponderRequests = 0;
  int exportImageRequests = 0;

  PresentationCounter* presentationCounter() override { return hasRenderer ? &counter : nullptr; }
  void makeFirstResponder() override { ++firstResponderRequests; }
  void exportImage() override { ++exportImageRequests; }

private:
  ViewportLink& link;
};

} // namespace vantorel::fakes
