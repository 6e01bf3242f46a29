/*
 * Checks the Instrument's commands against the optical model and material laboratory it owns. Each
 * test either starts from the fixture's instrument or builds a fresh one with makeInstrument, and
 * reaches private state through internals(). A refused command is judged by a whole-instrument
 * snapshot and a notification counter. An accepted laboratory command is judged against a copy of
 * the lab that had the same operation applied directly, and camera gestures against a
 * VantorelCamera driven in the same way. A fresh instrument reads labRevision 1, and each
 * republish raises it to 2, which is how these tests tell a republish from none.
 */
#include "platform/testing/FakeViewport.hpp"
#include "scene/MaterialFloor.hpp"
#include "simulation/VantorelLayout.hpp"
#include "tests/instrument/InstrumentSupport.hpp"

#include <functional>
#include <limits>

namespace vantorel::testing {
namespace {

// Non-finite values have to be refused outright, whereas finite values out of range are clamped
// (see setDrive 1.7 becoming 1 below).
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Positive infinity, and its negation in the setLink case, both go down the same refusal path as
// NaN.
constexpr double infinity = std::numeric_limits<double>::infinity();

using Command = std::function<void(Instrument&)>;

// One refused command. prepare puts a fresh instrument into the state where the command is
// refused, and name labels any failure.
struct Refusal {
  const char* name;
  Command prepare; // puts the Instrument where the command meets its refusal
  Command command;
};

// Station indices accepted are 0 to 7, nodes 0 to 5, and product indices 0 up to the list size;
// anything outside, or any non-finite number, must leave the instrument and its subscribers
// untouched.
TEST_F(InstrumentTest, RefusedCommandsChangeNothing) {
  // Used where a fresh instrument already meets the refusal, such as an index of 8 or -1.
  const auto none = [](Instrument&) {};
  const std::vector<Refusal> refusals{
      {"setDrive station 8", none, [](Instrument& in) { in.setDrive(8, 0.5); }},
      {"setDrive station -1", none, [](Instrument& in) { in.setDrive(-1, 0.5); }},
      {"setDrive NaN", none, [](Instrument& in) { in.setDrive(3, nan); }},
      {"setDrive infinity", none, [](Instrument& in) { in.setDrive(3, infinity); }},
      {"setTrim station 8", none, [](Instrument& in) { in.setTrim(8, 0.5); }},
      {"setTrim NaN", none, [](Instrument& in) { in.setTrim(0, nan); }},
      {"setLink source 8", none, [](Instrument& in) { in.setLink(8, 0, 0.5); }},
      {"setLink target -1", none, [](Instrument& in) { in.setLink(0, -1, 0.5); }},
      {"setLink NaN", none, [](Instrument& in) { in.setLink(1, 2, nan); }},
      {"setLink -infinity", none, [](Instrument& in) { in.setLink(1, 2, -infinity); }},
      {"setBypass station 8", none, [](Instrument& in) { in.setBypass(8, true); }},
      {"setBypass station -1", none, [](Instrument& in) { in.setBypass(-1, true); }},
      {"installProduct -1", none, [](Instrument& in) { in.installProduct(-1); }},
      {"installProduct past the end", none,
       [](Instrument& in) { in.installProduct(static_cast<int64_t>(internals(in).lab.products.size())); }},
      {"reworkProduct past the end", none,
       [](Instrument& in) { in.reworkProduct(static_cast<int64_t>(internals(in).lab.products.size())); }},
      {"reworkProduct -1", none, [](Instrument& in) { in.reworkProduct(-1); }},
      {"inspectProduct -1", none, [](Instrument& in) { in.inspectProduct(-1); }},
      {"inspectProduct past the end", none,
       [](Instrument& in) { in.inspectProduct(static_cast<int64_t>(internals(in).lab.products.size())); }},
      {"followMaterial without pieces", [](Instrument& in) { internals(in).lab.pieces.clear(); },
       [](Instrument& in) { in.followMaterial(); }},
      {"focus on station 8", [](Instrument& in) { in.labSelected = 8; }, [](Instrument& in) { in.focus(); }},
      {"focus on node 6",
       [](Instrument& in) {
         // Node selection only matters in the optical workspace, so labMode is cleared first;
         // otherwise focus would aim at a station.
         in.labMode = false;
         in.selected = 6;
       },
       [](Instrument& in) { in.focus(); }},
      {"nudgeLab from station -1", [](Instrument& in) { in.labSelected = -1; },
       [](Instrument& in) { in.nudgeLab(1, 1); }},
  };
  // Every case builds its own instrument, so an earlier case cannot leave state that hides a
  // change made by a later one.
  for (const Refusal& refusal : refusals) {
    const auto in = makeInstrument();
    refusal.prepare(*in);
    // The follow is started before the snapshot, so a refused command that ended the follow would
    // show up as a snapshot difference.
    in->followMaterial(); // a follow the refused command must leave running
    // The snapshot is taken after prepare and the follow, so only the command's own effects are
    // compared.
    const Instrument::Snapshot before = in->snapshot();
    int notifications = 0;
    // Subscribing after the snapshot means the counter sees only notifications raised by the
    // command itself.
    in->subscribe([&] { ++notifications; });
    refusal.command(*in);
    EXPECT_EQ(in->snapshot(), before) << refusal.name;
    EXPECT_EQ(notifications, 0) << refusal.name;
  }
}

// A carried remainder of 0.7 shows that stepOnce discards the fractional tick instead of adding it
// to the one tick it runs.
TEST_F(InstrumentTest, StepOncePausesAndRunsExactlyOneTick) {
  internals(*instrument).remainder = 0.7;
  const int64_t tick = internals(*instrument).model.tick;
  instrument->stepOnce();
  EXPECT_FALSE(instrument->running.get());
  EXPECT_EQ(instrument->remainder(), 0.0);
  EXPECT_EQ(instrument->model().tick, tick + 1);
  // The lab is compared with the model's starting tick, so the two advance together, one tick
  // each.
  EXPECT_EQ(instrument->lab().tick, tick + 1);
  // A single republish: labRevision goes from 1 to 2.
  EXPECT_EQ(instrument->labRevision.get(), 2);
  // Readings are rebuilt from the stepped model, with 0.0 as the second argument.
  EXPECT_EQ(instrument->stats.get(), Readings(instrument->model(), 0.0));
}

// Both directions are checked; toggling never runs a tick and always drops the carried fraction.
TEST_F(InstrumentTest, ToggleRunningDropsTheCarriedFraction) {
  for (const bool running : {true, false}) {
    instrument->running = running;
    internals(*instrument).remainder = 0.7;
    const int64_t tick = instrument->model().tick;
    instrument->toggleRunning();
    EXPECT_EQ(instrument->running.get(), !running);
    EXPECT_EQ(instrument->remainder(), 0.0);
    EXPECT_EQ(instrument->model().tick, tick);
  }
}

// The same gestures are replayed on a copy of the camera, with the double arguments narrowed to
// float as the instrument does, so any extra change shows as inequality.
TEST_F(InstrumentTest, CameraGesturesMoveTheCameraWithoutANotification) {
  VantorelCamera expected = instrument->camera();
  int notifications = 0;
  instrument->subscribe([&] { ++notifications; });
  instrument->rotateCamera(12.0, -7.0);
  expected.rotate(12.0f, -7.0f);
  instrument->panCamera(3.0, 4.0, 600.0);
  expected.pan(3.0f, 4.0f, 600.0f);
  instrument->dollyCamera(0.3f);
  expected.dolly(0.3f);
  instrument->advanceCamera(0.05f, {1.0f, 0.0f, 0.0f}, true);
  expected.advance(0.05f, {1.0f, 0.0f, 0.0f}, true);
  EXPECT_EQ(instrument->camera(), expected);
  // Confirms that the gestures really moved the camera, so the equality above is not trivially
  // true.
  EXPECT_NE(expected, VantorelCamera::laboratoryHome());
  EXPECT_EQ(notifications, 0);
}

// A default simulation with no packets makes the counts exact: the pulse launches packet 0 at once
// and queues the other 15.
TEST_F(InstrumentTest, PulseLaunchesATrainOfSixteen) {
  internals(*instrument).model = VantorelSimulation{};
  instrument->pulse();
  ASSERT_EQ(instrument->model().particles.size(), 1u);
  EXPECT_EQ(instrument->model().particles[0].id, 0u);
  EXPECT_EQ(instrument->model().queued, 15);
  // Pulsing republishes the laboratory as well.
  EXPECT_EQ(instrument->labRevision.get(), 2);

  // serial stays at 1 after the first tick, so no queued packet leaves on it.
  stepMachines(*instrument); // tick 1 launches nothing from the queue
  EXPECT_EQ(instrument->model().serial, 1u);
  // Running ticks 2 through 30 gives a serial of 1 + 15 + 5 = 21 and an empty queue.
  for (int tick = 2; tick <= 30; ++tick) stepMachines(*instrument);
  // 15 from the queue on ticks 2…30 and the emitter's own on ticks 6…30.
  EXPECT_EQ(instrument->model().serial, 1u + 15u + 5u);
  EXPECT_EQ(instrument->model().queued, 0);
}

// Each laboratory command must match the same change applied directly to a copy of the lab, leave
// the optical model equal, and republish exactly once.
TEST_F(InstrumentTest, LaboratoryOperationsGoThroughTheModelAndRepublish) {
  struct Case {
    const char* name;
    Command command;
    std::function<void(MaterialLab&)> expected;
  };
  // Setters clamp finite values: drive and trim into 0 to 1 (1.7 becomes 1, -0.2 becomes 0, 2
  // becomes 1), link weights into -1 to 1 (-3 becomes -1). Links are indexed [target][source], so
  // setLink(2, 5, …) writes links[5][2]. Refused operations such as feedMaterial 3, an invalid
  // route, route kind 3 or a move too close to station 1 leave the lab equal but still republish.
  const std::vector<Case> cases{
      {"feedSet", [](Instrument& in) { in.feedSet(); }, [](MaterialLab& lab) { lab.feedSet(); }},
      {"toggleFeeder", [](Instrument& in) { in.toggleFeeder(); },
       [](MaterialLab& lab) { lab.autoFeed = !lab.autoFeed; }},
      {"feedMaterial 1", [](Instrument& in) { in.feedMaterial(1); }, [](MaterialLab& lab) { lab.feed(1); }},
      {"feedMaterial 3", [](Instrument& in) { in.feedMaterial(3); }, [](MaterialLab&) {}},
      {"replenishLab", [](Instrument& in) { in.replenishLab(); }, [](MaterialLab& lab) { lab.generate(); }},
      {"setRoute valid",
       [](Instrument& in) {
         // Only the intermediate stations are passed in; the stored route is framed by station 0
         // and station 7.
         in.setRoute(2, {6, 6, 1});
       },
       [](MaterialLab& lab) {
         // {6, 6, 1} is stored as {0, 6, 6, 1, 7}, and a repeated station is allowed.
         lab.routes[2] = {0, 6, 6, 1, 7};
       }},
      {"setRoute invalid", [](Instrument& in) { in.setRoute(0, {7}); }, [](MaterialLab&) {}},
      {"setRoute kind 3", [](Instrument& in) { in.setRoute(3, {1}); }, [](MaterialLab&) {}},
      {"moveLab", [](Instrument& in) { in.moveLab(0, glm::vec3(-11.0f, 2.7f, 1.0f)); },
       [](MaterialLab& lab) { lab.move(0, glm::vec3(-11.0f, 2.7f, 1.0f)); }},
      {"moveLab too close", [](Instrument& in) { in.moveLab(0, internals(in).lab.positions[1]); },
       [](MaterialLab&) {}},
      {"setDrive 3 to 1.7", [](Instrument& in) { in.setDrive(3, 1.7); },
       [](MaterialLab& lab) { lab.drive[3] = 1; }},
      {"setDrive 3 to -0.2", [](Instrument& in) { in.setDrive(3, -0.2); },
       [](MaterialLab& lab) { lab.drive[3] = 0; }},
      {"setDrive 7 to 0.3", [](Instrument& in) { in.setDrive(7, 0.3); },
       [](MaterialLab& lab) { lab.drive[7] = 0.3f; }},
      {"setTrim 0 to 2", [](Instrument& in) { in.setTrim(0, 2); }, [](MaterialLab& lab) { lab.trim[0] = 1; }},
      {"setTrim 5 to 0.35", [](Instrument& in) { in.setTrim(5, 0.35); },
       [](MaterialLab& lab) { lab.trim[5] = 0.35f; }},
      {"setLink 2 → 5 at -3", [](Instrument& in) { in.setLink(2, 5, -3); },
       [](MaterialLab& lab) { lab.links[5][2] = -1; }},
      {"setLink 7 → 0 at 0.4", [](Instrument& in) { in.setLink(7, 0, 0.4); },
       [](MaterialLab& lab) { lab.links[0][7] = 0.4f; }},
      {"setBypass 3", [](Instrument& in) { in.setBypass(3, true); },
       [](MaterialLab& lab) { lab.bypass[3] = true; }},
  };
  // The expectation is built from the fresh lab before the command runs, so it starts from exactly
  // the same state.
  for (const Case& c : cases) {
    const auto in = makeInstrument();
    MaterialLab expected = internals(*in).lab;
    c.expected(expected);
    const VantorelSimulation model = internals(*in).model;
    c.command(*in);
    EXPECT_EQ(in->lab(), expected) << c.name;
    EXPECT_EQ(in->model(), model) << c.name;
    // Every case, including the no-op ones, reads 2, so the command republishes whether or not the
    // lab changed.
    EXPECT_EQ(in->labRevision.get(), 2) << c.name;
  }
}

// The two nudge arguments move the station along x and z; y stays put, so (-0.5, 0.25) adds (-0.5,
// 0, 0.25).
TEST_F(InstrumentTest, NudgeMovesTheSelectedStation) {
  instrument->labSelected = 0;
  const glm::vec3 start = internals(*instrument).lab.positions[0];
  instrument->nudgeLab(-0.5f, 0.25f);
  EXPECT_EQ(instrument->lab().positions[0], start + glm::vec3(-0.5f, 0.0f, 0.25f));
  EXPECT_EQ(instrument->labRevision.get(), 2);
}

// In the laboratory workspace, reset resets the lab, trims its sample list to the current sample,
// clears the inspected specimen and drops the remainder, while the optical model and its samples
// stay as they were. After switchWorkspace the roles swap, and the specimen index survives.
TEST_F(InstrumentTest, ResetTouchesOnlyTheShownWorkspace) {
  instrument->specimenIndex = 0;
  internals(*instrument).remainder = 0.5;
  // An optical sample is recorded first, so that an optical list left unchanged can be told apart
  // from one that was reset.
  instrument->recordOptical();
  MaterialLab lab = internals(*instrument).lab;
  lab.reset();
  const VantorelSimulation model = internals(*instrument).model;
  const std::vector<std::string> samples = internals(*instrument).samples;
  instrument->reset();
  EXPECT_EQ(instrument->lab(), lab);
  EXPECT_EQ(instrument->labSamples(), std::vector<std::string>{instrument->labSample()});
  EXPECT_FALSE(instrument->specimenIndex.get().has_value());
  EXPECT_EQ(instrument->model(), model);
  EXPECT_EQ(instrument->samples(), samples);
  EXPECT_EQ(instrument->remainder(), 0.0);
  EXPECT_EQ(instrument->labRevision.get(), 2);

  // switchWorkspace sets specimenIndex to 0 before the optical reset, which shows that this reset
  // leaves it alone.
  instrument->switchWorkspace();
  instrument->specimenIndex = 0;
  VantorelSimulation expected = internals(*instrument).model;
  expected.reset();
  const MaterialLab labNow = internals(*instrument).lab;
  const std::vector<std::string> labSamples = internals(*instrument).labSamples;
  instrument->reset();
  EXPECT_EQ(instrument->model(), expected);
  EXPECT_EQ(instrument->samples(), std::vector<std::string>{instrument->sample()});
  EXPECT_EQ(instrument->lab(), labNow);
  EXPECT_EQ(instrument->labSamples(), labSamples);
  EXPECT_EQ(instrument->specimenIndex.get(), std::optional<int64_t>(0));
}

// Reset also stops a packet trace and a material follow, and the follow's camera goal goes with
// them.
TEST_F(InstrumentTest, ResetEndsTracesAndFollows) {
  instrument->tracePulse();
  instrument->followMaterial();
  instrument->reset();
  EXPECT_FALSE(instrument->tracing.get());
  EXPECT_FALSE(instrument->trackedMaterialID.get().has_value());
  EXPECT_FALSE(instrument->camera().goal.has_value());
}

// Every listed camera or workspace command ends the material follow and clears its label and
// stage. All except inspectProduct also end the packet trace.
TEST_F(InstrumentTest, CameraCommandsEndTheTraceAndTheFollow) {
  struct Case {
    const char* name;
    Command command;
    bool endsTrace;
  };
  const std::vector<Case> cases{
      {"focus", [](Instrument& in) { in.focus(); }, true},
      {"home", [](Instrument& in) { in.home(); }, true},
      {"switchCamera", [](Instrument& in) { in.switchCamera(); }, true},
      {"switchWorkspace", [](Instrument& in) { in.switchWorkspace(); }, true},
      {"reset", [](Instrument& in) { in.reset(); }, true},
      {"inspectProduct", [](Instrument& in) { in.inspectProduct(0); }, false},
  };
  for (const Case& c : cases) {
    const auto in = makeInstrument();
    in->tracePulse();
    in->followMaterial();
    ASSERT_TRUE(in->tracing.get() && in->trackedMaterialID.get().has_value());
    c.command(*in);
    EXPECT_FALSE(in->trackedMaterialID.get().has_value()) << c.name;
    EXPECT_TRUE(in->materialTraceLabel.get().empty()) << c.name;
    EXPECT_EQ(in->trackedMaterialStage(), -1) << c.name;
    EXPECT_EQ(in->tracing.get(), !c.endsTrace) << c.name;
    EXPECT_EQ(in->tracedPacket().has_value(), !c.endsTrace) << c.name;
    EXPECT_EQ(in->traceLabel.get().empty(), c.endsTrace) << c.name;
  }
}

TEST_F(InstrumentTest, FocusAimsAtTheSelectedStationOrNode) {
  struct Case {
    bool labMode;
    int64_t selection;
    float distance;
  };
  for (const Case& c : {Case{true, 4, 9.4f}, Case{true, 0, 6.7f}, Case{true, 7, 6.7f}, Case{false, 1, 3.05f},
                        Case{false, 4, 2.4f}}) {
    const auto in = makeInstrument();
    // Switching happens before the follow starts, so the follow that focus must end belongs to the
    // optical workspace.
    if (!c.labMode) in->switchWorkspace();
    in->followMaterial();
    // Flight and cameraMode 1 are set so that focus has a flight to leave.
    internals(*in).camera.setFlight(true);
    in->cameraMode = 1;
    if (c.labMode)
      in->labSelected = c.selection;
    else
      in->selected = c.selection;
    in->focus();
    EXPECT_FALSE(in->trackedMaterialID.get().has_value());
    EXPECT_FALSE(in->camera().flying);
    const glm::vec3 place =
        c.labMode ? internals(*in).lab.positions[c.selection] : VantorelLayout::nodePositions()[c.selection];
    EXPECT_EQ(in->camera().goal, place) << c.selection;
    EXPECT_EQ(in->camera().goalDistance, c.distance) << c.selection;
    EXPECT_EQ(in->cameraMode.get(), 0);
    // The optical case reads 2 only because of the earlier switchWorkspace.
    EXPECT_EQ(in->labRevision.get(), c.labMode ? 1 : 2); // focus itself does not republish
  }
}

// Each workspace has its own home pose, and home returns cameraMode to 0.
TEST_F(InstrumentTest, HomeTakesTheWorkspacesHomePose) {
  internals(*instrument).camera.rotate(40, 20);
  instrument->cameraMode = 1;
  instrument->home();
  EXPECT_EQ(instrument->camera(), VantorelCamera::laboratoryHome());
  EXPECT_EQ(instrument->cameraMode.get(), 0);
  instrument->switchWorkspace();
  internals(*instrument).camera.dolly(50);
  instrument->home();
  EXPECT_EQ(instrument->camera(), VantorelCamera::opticalHome());
}

// Without a viewport the switch only changes flight mode. Once a FakeViewport is attached, each
// switch asks it for first-responder status, two times here.
TEST_F(InstrumentTest, SwitchCameraTogglesFlightAndFocusesTheView) {
  instrument->switchCamera(); // no view: nothing to focus
  EXPECT_TRUE(instrument->camera().flying);
  EXPECT_EQ(instrument->cameraMode.get(), 1);
  fakes::FakeViewport view(link);
  // The trace is started while flying, so the next switch must end it and clear the camera's goal.
  instrument->tracePulse(); // leaves flight to glide after the packet
  instrument->switchCamera();
  EXPECT_TRUE(instrument->camera().flying);
  EXPECT_FALSE(instrument->tracing.get());
  EXPECT_FALSE(instrument->camera().goal.has_value());
  instrument->switchCamera();
  EXPECT_FALSE(instrument->camera().flying);
  EXPECT_EQ(instrument->cameraMode.get(), 0);
  EXPECT_EQ(view.firstResponderRequests, 2);
}

// Leaving a workspace stores its camera; entering one restores its stored camera, or its home pose
// the first time. The frame-rate counters restart, and cameraMode follows the restored camera's
// flight state.
TEST_F(InstrumentTest, SwitchWorkspaceSwapsTheCamerasAndRestartsTheFrameRate) {
  internals(*instrument).camera.rotate(30, 10);
  const VantorelCamera laboratory = internals(*instrument).camera;
  // Non-zero counters show that the switch really resets them.
  internals(*instrument).gpuClock = 12.5;
  internals(*instrument).gpuCount = 90;
  instrument->switchWorkspace();
  EXPECT_FALSE(instrument->labMode.get());
  EXPECT_EQ(instrument->lastLabCamera(), laboratory);
  EXPECT_EQ(instrument->camera(), VantorelCamera::opticalHome());
  EXPECT_EQ(instrument->gpuClock(), 0.0);
  EXPECT_EQ(instrument->gpuCount(), 0u);
  EXPECT_EQ(instrument->cameraMode.get(), 0);
  EXPECT_EQ(instrument->labRevision.get(), 2);

  // The bench camera is left in flight, so on return cameraMode comes back as 1.
  internals(*instrument).camera.setFlight(true);
  const VantorelCamera bench = internals(*instrument).camera;
  instrument->switchWorkspace();
  EXPECT_TRUE(instrument->labMode.get());
  EXPECT_EQ(instrument->camera(), laboratory);
  EXPECT_EQ(instrument->lastOpticalCamera(), bench);
  EXPECT_EQ(instrument->cameraMode.get(), 0);
  instrument->switchWorkspace();
  EXPECT_EQ(instrument->camera(), bench);
  EXPECT_EQ(instrument->cameraMode.get(), 1); // the bench camera was left flying
}

// With a product installed, installing index 1 swaps them: the chosen product becomes installed
// and the old one is appended, so the count stays the same. With nothing installed, the chosen
// product simply leaves the list.
TEST_F(InstrumentTest, InstallProductSwapsWithTheInstalledOne) {
  // A reference into the internals, so the checks below read the instrument's live lab and the
  // reset at the end acts on it directly.
  MaterialLab& lab = internals(*instrument).lab;
  ASSERT_GE(lab.products.size(), 2u);
  ASSERT_TRUE(lab.installed.has_value());
  const MaterialProduct old = *lab.installed;
  const MaterialProduct chosen = lab.products[1];
  const std::size_t count = lab.products.size();
  // A specimen is set beforehand to show that installing clears it.
  instrument->specimenIndex = 0;
  instrument->installProduct(1);
  EXPECT_EQ(lab.installed, chosen);
  EXPECT_EQ(lab.products.size(), count);
  EXPECT_EQ(lab.products.back(), old);
  EXPECT_FALSE(instrument->specimenIndex.get().has_value());
  EXPECT_EQ(instrument->labRevision.get(), 2);

  // Clearing the installed product directly exercises the path with nothing to swap back.
  lab.installed.reset();
  instrument->installProduct(0);
  EXPECT_EQ(lab.products.size(), count - 1);
}

// Rework has to match reclaimProduct on a copy, then clear the specimen and select station 0.
TEST_F(InstrumentTest, ReworkProductSendsItBackAndSelectsTheIntake) {
  instrument->specimenIndex = 1;
  MaterialLab expected = internals(*instrument).lab;
  ASSERT_TRUE(expected.reclaimProduct(0));
  instrument->reworkProduct(0);
  EXPECT_EQ(instrument->lab(), expected);
  EXPECT_FALSE(instrument->specimenIndex.get().has_value());
  EXPECT_EQ(instrument->labSelected.get(), 0);
  EXPECT_EQ(instrument->labRevision.get(), 2);
}

// Inspecting sets the specimen, selects station 7 and aims the camera at that station plus
// MaterialFloor::inspectionOffset from distance 2.6. It ends the follow and flight without
// republishing, so labRevision stays at 1.
TEST_F(InstrumentTest, InspectProductAimsAtTheInspectionTable) {
  instrument->followMaterial();
  internals(*instrument).camera.setFlight(true);
  instrument->inspectProduct(1);
  EXPECT_EQ(instrument->specimenIndex.get(), std::optional<int64_t>(1));
  EXPECT_EQ(instrument->labSelected.get(), 7);
  EXPECT_FALSE(instrument->trackedMaterialID.get().has_value());
  EXPECT_FALSE(instrument->camera().flying);
  EXPECT_EQ(instrument->camera().goal, instrument->lab().positions[7] + MaterialFloor::inspectionOffset);
  EXPECT_EQ(instrument->camera().goalDistance, 2.6f);
  EXPECT_EQ(instrument->cameraMode.get(), 0);
  EXPECT_EQ(instrument->labRevision.get(), 1);
}

} // namespace
} // namespace vantorel::testing
