#pragma once

#include "instrument/Instrument.hpp"

#include <future>

namespace vantorel {

// Tests arrange a state and run single steps of the clock through this one door; nothing else in the
// program may write the Instrument's state without its notification.
struct InstrumentTestAccess {
  static auto& state(Instrument& instrument) { return instrument.state; }
  static void advance(Instrument& instrument) { instrument.advance(); }
  static void stepMachines(Instrument& instrument) { instrument.stepMachines(); }
  static void republish(Instrument& instrument) { instrument.republish(); }
  static std::future<void>& calibrationTask(Instrument& instrument) { return instrument.calibrationTask; }
};

namespace testing {

// The writable state of instrument, for arranging a case.
inline auto& internals(Instrument& instrument) {
  return InstrumentTestAccess::state(instrument);
}

inline void advance(Instrument& instrument) {
  InstrumentTestAccess::advance(instrument);
}

inline void stepMachines(Instrument& instrument) {
  InstrumentTestAccess::stepMachines(instrument);
}

} // namespace testing

} // namespace vantorel
