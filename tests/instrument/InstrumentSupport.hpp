#pragma once

#include "instrument/Instrument.hpp"
#include "platform/ViewportLink.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"
#include "tests/instrument/InstrumentTestAccess.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace vantorel::testing {

// An Instrument over fake platform services and a clock the test sets.
class InstrumentTest : public ::testing::Test {
protected:
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  double now = 1000.0; // seconds of the fake uptime
  std::unique_ptr<Instrument> instrument = makeInstrument();

  std::unique_ptr<Instrument> makeInstrument() {
    return std::make_unique<Instrument>(InstrumentServices{dialogs, mainQueue, link, [this] { return now; }});
  }
};

} // namespace vantorel::testing
