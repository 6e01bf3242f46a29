#include "instrument/Characterization.hpp"
#include "instrument/Instrument.hpp"
#include "tests/instrument/InstrumentSupport.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::testing {

namespace {

class InstrumentCalibration : public testing::InstrumentTest {
protected:
  // Waits for the sweep to hand its result back, then delivers it as the main thread would.
  void deliverResult() {
    ASSERT_TRUE(mainQueue.waitForPost(std::chrono::seconds(120)));
    InstrumentTestAccess::calibrationTask(*instrument).wait();
    ASSERT_EQ(mainQueue.runPending(), 1u);
  }

  // The alert text for a sweep of snapshot, built from the trials themselves.
  static std::string expectedText(const VantorelSimulation& snapshot) {
    const auto result = Characterization::sweep(snapshot);
    const auto nm = [](float setting) { return std::to_string(463 + int64_t(std::round(setting * 180.0f))); };
    return "Tested " + std::to_string(result.count) +
           " fixed cutoffs against the same 256 packets with the servo disengaged.\n\nAt " +
           nm(snapshot.tuning) + " nm, " + std::to_string(result.baseline.correct) + " of 2048" +
           " quanta reached the matching receiver. The best tested cutoff was " + nm(result.winner.cutoff) +
           " nm, with " + std::to_string(result.winner.correct) + " matching quanta.";
  }
};

} // namespace

TEST_F(InstrumentCalibration, AtTheDefaultCutoffNothingBeatsTheBaseline) {
  ASSERT_EQ(instrument->tuning.get(), 0.5);
  const VantorelSimulation snapshot = internals(*instrument).model;
  instrument->calibrate();
  EXPECT_TRUE(instrument->calibrating());
  deliverResult();

  EXPECT_FALSE(instrument->calibrating());
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  const auto& alert = dialogs.alerts[0];
  EXPECT_EQ(alert.title, "Cutoff calibration");
  EXPECT_EQ(alert.text.rfind("Tested 21 fixed cutoffs against the same 256 packets", 0), 0u) << alert.text;
  EXPECT_NE(alert.text.find("\n\nAt 553 nm, "), std::string::npos) << alert.text;
  EXPECT_EQ(alert.text, expectedText(snapshot));
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"Done"});
  // "Done" is the first button: it sets the same cutoff again.
  EXPECT_EQ(instrument->tuning.get(), 0.5);
  EXPECT_EQ(instrument->model().tuning, 0.5f);
}

TEST_F(InstrumentCalibration, OffTheGridTwentyTwoTrialsAndTheWinnerIsOffered) {
  instrument->tuning = 0.37; // 530 nm
  const VantorelSimulation snapshot = internals(*instrument).model;
  const auto result = Characterization::sweep(snapshot);
  ASSERT_NE(result.winner.cutoff, result.baseline.cutoff);
  const std::string winnerNM = std::to_string(463 + int64_t(std::round(result.winner.cutoff * 180.0f)));

  instrument->calibrate();
  deliverResult();

  ASSERT_EQ(dialogs.alerts.size(), 1u);
  const auto& alert = dialogs.alerts[0];
  EXPECT_EQ(alert.text.rfind("Tested 22 fixed cutoffs", 0), 0u) << alert.text;
  EXPECT_NE(alert.text.find("\n\nAt 530 nm, "), std::string::npos) << alert.text;
  EXPECT_EQ(alert.text, expectedText(snapshot));
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Apply " + winnerNM + " nm", "Keep current cutoff"}));
  EXPECT_EQ(instrument->tuning.get(), double(result.winner.cutoff));
  EXPECT_EQ(instrument->model().tuning, result.winner.cutoff);
}

TEST_F(InstrumentCalibration, ApplyingGoesThroughTheTuningSetter) {
  // The first button changes the cutoff as the user would: an engaged servo is zeroed but stays on.
  // "Keep current cutoff" (and a dismissal, which counts as the last button) changes nothing.
  struct Case {
    std::size_t response;
    double tuning;
    int64_t trim;
  };
  for (const Case& c : {Case{0, 0.5, 0}, Case{1, 0.37, 7}, Case{5, 0.37, 7}}) {
    instrument->tuning = 0.37;
    instrument->servoOn = true;
    internals(*instrument).model.servo->trim = 7;
    dialogs.alertResponse = c.response;
    dialogs.alerts.clear();

    instrument->calibrate();
    deliverResult();

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].buttons.size(), 2u);
    EXPECT_EQ(instrument->tuning.get(), c.tuning) << c.response;
    ASSERT_TRUE(instrument->model().servo.has_value());
    EXPECT_EQ(instrument->model().servo->trim, c.trim) << c.response;
    EXPECT_TRUE(instrument->servoOn.get());
  }
}

TEST_F(InstrumentCalibration, OnlyDoneWhenTheCutoffCannotMatter) {
  // In "Bypass" no packet meets the prism: every fixed cutoff ties with the baseline, which wins.
  instrument->topology = 2;
  instrument->tuning = 0.37;
  instrument->calibrate();
  deliverResult();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].text.rfind("Tested 22 ", 0), 0u);
  EXPECT_EQ(dialogs.alerts[0].buttons, std::vector<std::string>{"Done"});
}

TEST_F(InstrumentCalibration, TouchesOnlyTheFlagUntilTheResultArrives) {
  // The sweep works on a snapshot: the live state changes only by the flag, and "Keep current cutoff"
  // leaves it exactly as it was.
  instrument->tuning = 0.37;
  dialogs.alertResponse = 1;
  const Instrument::Snapshot before = instrument->snapshot();
  instrument->calibrate();
  Instrument::Snapshot during = instrument->snapshot();
  EXPECT_TRUE(during.state.calibrating);
  during.state.calibrating = false;
  EXPECT_EQ(during, before);

  deliverResult();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(instrument->snapshot(), before);
}

TEST_F(InstrumentCalibration, ASecondRequestWhileOneRunsIsIgnored) {
  instrument->calibrate();
  instrument->calibrate();
  instrument->calibrate();
  EXPECT_TRUE(instrument->calibrating());
  // Had a second sweep started, waiting on the newest task would also have waited for its post.
  InstrumentTestAccess::calibrationTask(*instrument).wait();
  EXPECT_EQ(mainQueue.pendingCount(), 1u);
  EXPECT_EQ(mainQueue.runPending(), 1u);
  EXPECT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_FALSE(instrument->calibrating());

  // Once the result is in, a new request runs again.
  instrument->calibrate();
  deliverResult();
  EXPECT_EQ(dialogs.alerts.size(), 2u);
}

TEST_F(InstrumentCalibration, AChangedCircuitIsReportedInsteadOfARecommendation) {
  struct Case {
    const char* change;
    std::function<void(Instrument&)> apply;
    bool reported;
  };
  const std::vector<Case> cases{
      {"cutoff", [](Instrument& i) { i.tuning = 0.6; }, true},
      {"feedback", [](Instrument& i) { i.feedback = 0.3; }, true},
      {"circuit", [](Instrument& i) { i.topology = 1; }, true},
      {"prism amber target",
       [](Instrument& i) {
         i.patch = VantorelPatch{4, 3, 5, 1};
       },
       true},
      {"prism cyan target",
       [](Instrument& i) {
         i.patch = VantorelPatch{2, 5, 5, 1};
       },
       true},
      {"relay target",
       [](Instrument& i) {
         i.patch = VantorelPatch{2, 3, 1, 1};
       },
       true},
      {"mirror target",
       [](Instrument& i) {
         i.patch = VantorelPatch{2, 3, 5, 4};
       },
       true},
      {"speed", [](Instrument& i) { i.speed = 2.0; }, false},
      {"emitter", [](Instrument& i) { i.powerOn = false; }, false},
      {"servo", [](Instrument& i) { i.servoOn = true; }, false},
      {"running on",
       [](Instrument& i) {
         for (int n = 0; n < 40; ++n) i.stepOnce();
       },
       false},
      {"cutoff changed and changed back",
       [](Instrument& i) {
         const double tuning = i.tuning;
         i.tuning = 0.2;
         i.tuning = tuning;
       },
       false},
  };
  for (const Case& c : cases) {
    // Each case starts from the default circuit.
    instrument->tuning = 0.5;
    instrument->feedback = 0.62;
    instrument->topology = 0;
    instrument->patch = VantorelPatch{};
    instrument->powerOn = true;
    instrument->servoOn = false;
    instrument->speed = 1.0;
    dialogs.alerts.clear();
    dialogs.alertResponse = 1;

    instrument->calibrate();
    c.apply(*instrument);
    deliverResult();

    ASSERT_EQ(dialogs.alerts.size(), 1u) << c.change;
    const auto& alert = dialogs.alerts[0];
    if (c.reported) {
      EXPECT_EQ(alert.title, "Configuration changed during calibration") << c.change;
      EXPECT_EQ(alert.text, "Run calibration again to test the current circuit.") << c.change;
      EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"}) << c.change;
    } else {
      EXPECT_EQ(alert.title, "Cutoff calibration") << c.change;
    }
    EXPECT_FALSE(instrument->calibrating()) << c.change;
  }
}

TEST_F(InstrumentCalibration, AResultAfterTheInstrumentIsGoneDoesNothing) {
  instrument->calibrate();
  // Destroying the Instrument waits for the sweep, so its result is already queued.
  instrument.reset();
  EXPECT_EQ(mainQueue.pendingCount(), 1u);
  EXPECT_EQ(mainQueue.runPending(), 1u);
  EXPECT_TRUE(dialogs.alerts.empty());
}

} // namespace vantorel::testing
