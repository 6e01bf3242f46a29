#pragma once

#include <array>
#include <cassert>
#include <cstdint>

namespace vantorel {

// The frames the GPU may still be working on: one fence per slot, the slots used in turn. A frame takes
// the next slot only when fewer than three are in flight; a fence seen signalled counts its frame and
// frees its slot. `Fence` is a handle that is null when there is none (a GLsync on screen).
template <class Fence> class FramesInFlight {
public:
  static constexpr int64_t limit = 3;

  int64_t slot() const { return next; }
  int64_t inFlight() const {
    int64_t n = 0;
    for (Fence fence : fences) n += fence != Fence{} ? 1 : 0;
    return n;
  }
  bool full() const { return inFlight() >= limit; }

  // Frees every finished frame, oldest first, stopping at the first that is still running (frames finish
  // in submission order). `signalled(fence)` polls without waiting; `finished(fence)` is called once
  // per freed frame and releases the fence. Returns the number freed.
  template <class Signalled, class Finished> int64_t collect(Signalled signalled, Finished finished) {
    int64_t freed = 0;
    for (int64_t k = 0; k < limit; ++k) {
      Fence& fence = fences[static_cast<std::size_t>((next + k) % limit)];
      if (fence == Fence{}) continue;
      if (!signalled(fence)) break;
      finished(fence);
      fence = Fence{};
      freed += 1;
    }
    return freed;
  }

  // The frame in the current slot was submitted with `fence`; the next frame takes the next slot.
  void submitted(Fence fence) {
    assert(!full() && fences[static_cast<std::size_t>(next)] == Fence{} && "a frame takes a free slot");
    fences[static_cast<std::size_t>(next)] = fence;
    next = (next + 1) % limit;
  }

  // Releases every fence still held, finished or not.
  template <class Release> void clear(Release release) {
    for (Fence& fence : fences) {
      if (fence != Fence{}) release(fence);
      fence = Fence{};
    }
  }

private:
  std::array<Fence, limit> fences{};
  int64_t next = 0;
};

} // namespace vantorel
