#pragma once

namespace vantorel {

class PresentationCounter;

// What the core reaches of the 3-D view. The view implements it; the core never owns the view.
class LinkedViewport {
public:
  virtual ~LinkedViewport() = default;

  // The renderer's counter of presented frames; null until the renderer is set up, or when set-up failed.
  virtual PresentationCounter* presentationCounter() = 0;
  // Makes the view its window's first responder (keyboard focus); does nothing when it has no window.
  virtual void makeFirstResponder() = 0;
  // Asks the user for a file and saves a picture of the view, reporting its own failures.
  virtual void exportImage() = 0;
};

} // namespace vantorel
