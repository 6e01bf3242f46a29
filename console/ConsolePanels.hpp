#pragma once

namespace vantorel {

// Which of the optical console's popovers are open; made afresh, both closed, with each console.
struct ConsolePanels {
  bool controls = false;    // the control reference of the header
  bool connections = false; // the patch connections of the circuit section
};

} // namespace vantorel
