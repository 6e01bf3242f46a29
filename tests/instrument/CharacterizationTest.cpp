#include "instrument/Characterization.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// A model in the middle of a run, with the servo engaged and packets in flight: a trial must not see any
// of that.
VantorelSimulation busyModel(float tuning, int64_t topology = 0) {
  VantorelSimulation model;
  model.tuning = tuning;
  model.topology = topology;
  model.servo = VantorelSimulation::ServoState{12, 3, -2};
  for (int i = 0; i < 700; ++i) model.step();
  model.launch();
  model.queued += 4;
  return model;
}

// The trials as a user would run them: every grid point and the baseline, then the most correct quanta,
// then the cutoff nearest the current setting, the baseline first among equals.
Characterization::Trial bestByHand(const VantorelSimulation& model) {
  std::vector<Characterization::Trial> trials{Characterization::run(model, model.tuning)};
  for (int j = 0; j <= 20; ++j) {
    const float cutoff = float(j) / 20.0f;
    if (std::fabs(cutoff - model.tuning) >= 1e-5f) trials.push_back(Characterization::run(model, cutoff));
  }
  int64_t most = 0;
  for (const auto& trial : trials) most = std::max(most, trial.correct);
  const Characterization::Trial* best = nullptr;
  for (const auto& trial : trials) {
    if (trial.correct != most) continue;
    if (best == nullptr || std::fabs(trial.cutoff - model.tuning) < std::fabs(best->cutoff - model.tuning))
      best = &trial;
  }
  return *best;
}

} // namespace

TEST(CharacterizationRun, EmitsSixteenBurstsOfSixteenPacketsAndDrains) {
  for (const float cutoff : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
    for (const int64_t topology : {0, 1, 2, 3}) {
      const auto trial = Characterization::run(busyModel(0.3f, topology), cutoff);
      EXPECT_EQ(trial.emitted, 2048) << cutoff << " " << topology;
      EXPECT_EQ(trial.cutoff, cutoff);
      EXPECT_LE(trial.correct, trial.captured);
      EXPECT_LE(trial.captured, trial.emitted);
      EXPECT_GT(trial.captured, 0);
    }
  }
}

TEST(CharacterizationRun, MatchesAFreshModelRunByHand) {
  // The same trial stepped by hand on a fresh model with the emitter off and no servo.
  VantorelSimulation fresh;
  fresh.tuning = 0.4f;
  fresh.feedback = 0.3f;
  fresh.topology = 1;
  fresh.powerOn = false;
  for (int i = 0; i < 512; ++i) {
    if (i % 32 == 0) {
      fresh.launch();
      fresh.queued += 15;
    }
    fresh.step();
  }
  while (fresh.inFlight != 0) fresh.step();

  VantorelSimulation busy = busyModel(0.9f, 1);
  busy.feedback = 0.3f;
  const auto trial = Characterization::run(busy, 0.4f);
  EXPECT_EQ(trial.correct, fresh.correct);
  EXPECT_EQ(trial.captured, fresh.amberStored + fresh.cyanStored);
  EXPECT_EQ(trial.emitted, fresh.emitted);
}

TEST(CharacterizationRun, ClampsTheCutoffButReportsItAsPassed) {
  const VantorelSimulation model = busyModel(0.5f);
  const auto low = Characterization::run(model, 0.0f);
  const auto high = Characterization::run(model, 1.0f);
  struct Case {
    float cutoff;
    const Characterization::Trial& same;
  };
  for (const Case& c : {Case{-0.4f, low}, Case{std::numeric_limits<float>::quiet_NaN(), low},
                        Case{-std::numeric_limits<float>::infinity(), low}, Case{1.7f, high},
                        Case{std::numeric_limits<float>::infinity(), high}}) {
    const auto trial = Characterization::run(model, c.cutoff);
    EXPECT_EQ(trial.correct, c.same.correct) << c.cutoff;
    EXPECT_EQ(trial.captured, c.same.captured) << c.cutoff;
    EXPECT_EQ(trial.emitted, 2048) << c.cutoff;
    if (std::isnan(c.cutoff)) {
      EXPECT_TRUE(std::isnan(trial.cutoff));
    } else {
      EXPECT_EQ(trial.cutoff, c.cutoff);
    }
  }
}

TEST(CharacterizationRun, LeavesTheCallersModelAlone) {
  const VantorelSimulation model = busyModel(0.5f);
  VantorelSimulation copy = model;
  Characterization::run(copy, 0.2f);
  EXPECT_EQ(copy, model);
}

TEST(CharacterizationSweep, FindsTheBestCutoffOfTheTrialsRunByHand) {
  struct Case {
    float tuning;
    int64_t topology;
    float feedback;
    int64_t count;
  };
  for (const Case& c : {Case{0.5f, 0, 0.62f, 21}, Case{0.37f, 0, 0.62f, 22}, Case{0.0f, 1, 0.8f, 21},
                        Case{1.0f, 3, 0.62f, 21}, Case{0.05f, 0, 0.1f, 21}, Case{0.93f, 1, 0.62f, 22}}) {
    VantorelSimulation model = busyModel(c.tuning, c.topology);
    model.feedback = c.feedback;
    const auto result = Characterization::sweep(model);
    EXPECT_EQ(result.count, c.count) << c.tuning;
    EXPECT_EQ(result.baseline, Characterization::run(model, c.tuning)) << c.tuning;
    EXPECT_EQ(result.winner, bestByHand(model)) << c.tuning;
    EXPECT_GE(result.winner.correct, result.baseline.correct);
  }
}

TEST(CharacterizationSweep, DefaultModelAtTheDefaultCutoff) {
  const auto result = Characterization::sweep(VantorelSimulation{});
  EXPECT_EQ(result.count, 21);
  EXPECT_EQ(result.baseline.cutoff, 0.5f);
  EXPECT_EQ(result.baseline.emitted, 2048);
  EXPECT_EQ(result.winner.emitted, 2048);
}

TEST(CharacterizationSweep, BaselineWinsWhenTheCutoffDoesNotMatter) {
  // In "Bypass" no packet meets the prism, and a patch that sends both prism outputs to one receiver makes
  // its decision irrelevant: every cutoff ties, and the baseline wins every tie, on the grid or off it.
  struct Case {
    int64_t topology;
    VantorelPatch patch;
    float tuning;
    int64_t count;
  };
  for (const Case& c : {Case{2, {}, 0.37f, 22}, Case{2, {}, 0.5f, 21}, Case{3, {2, 2, 5, 1}, 0.501f, 22},
                        Case{3, {3, 3, 1, 1}, 0.85f, 21}}) {
    VantorelSimulation model = busyModel(c.tuning, c.topology);
    model.patch = c.patch;
    const auto result = Characterization::sweep(model);
    EXPECT_EQ(result.count, c.count) << c.tuning;
    EXPECT_EQ(result.winner, result.baseline) << c.tuning;
    EXPECT_EQ(result.winner.cutoff, c.tuning);
  }
}

} // namespace vantorel
