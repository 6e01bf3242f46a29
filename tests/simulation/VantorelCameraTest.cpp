/*
 * Tests the orbit and flight camera: its home poses, direction vectors, switching between orbit
 * and flight, focus glides, the limits on rotate, pan and dolly, keyboard flight, the room
 * constraint in the laboratory, refusal of non-finite input, and the projection-view matrix. Most
 * tests start from a home pose and compare fields, or the derived eye, with hand-worked values. A
 * seeded random run mixes every operation and checks after each step that the eye stays inside the
 * room box.
 */
#include "simulation/VantorelCamera.hpp"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

namespace {

// The corners of the laboratory room that the eye must stay within. The corner test shows a target
// clamped to 0.05 inside the upper corner.
constexpr glm::vec3 eyeLower{-31.4f, 0.22f, -24.0f};
constexpr glm::vec3 eyeUpper{31.4f, 15.7f, 24.0f};

void expectNear(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Rounding lets the eye sit a hair outside a face; the room check itself tolerates 1e-4.
::testing::AssertionResult insideRoom(const VantorelCamera& camera) {
  const glm::vec3 e = camera.eye();
  for (int axis = 0; axis < 3; ++axis) {
    // The condition is written in negated form so that a NaN coordinate also fails.
    if (!(e[axis] >= eyeLower[axis] - 1e-4f && e[axis] <= eyeUpper[axis] + 1e-4f)) {
      return ::testing::AssertionFailure()
             << "eye (" << e.x << ", " << e.y << ", " << e.z << ") leaves the room";
    }
  }
  return ::testing::AssertionSuccess();
}

glm::vec4 ndc(const glm::mat4& m, glm::vec3 p) {
  const glm::vec4 clip = m * glm::vec4(p, 1.0f);
  // The fourth component keeps clip w. Its sign shows whether a point lies ahead of the eye, and
  // its value is the depth ahead.
  return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, clip.w};
}

// An orbit camera in the laboratory with room to zoom out to the full range along +x.
VantorelCamera roomyLaboratoryOrbit() {
  VantorelCamera camera;
  // The target sits near the -x wall with the eye out along +x. That leaves 61.4 units to the far
  // wall, more than the 54 the dolly test expects as the laboratory maximum.
  camera.target = {-30.0f, 5.0f, 0.0f};
  camera.yaw = 1.5707964f; // back = +x
  camera.pitch = 0.0f;
  camera.distance = 10.0f;
  return camera;
}

} // namespace

TEST(VantorelCamera, HomePoses) {
  const VantorelCamera lab = VantorelCamera::laboratoryHome();
  // The laboratory home pose is also the default-constructed camera.
  EXPECT_EQ(lab, VantorelCamera{});
  EXPECT_EQ(lab.target, glm::vec3(0.65f, 2.5f, -0.38f));
  EXPECT_EQ(lab.yaw, 0.41f);
  EXPECT_EQ(lab.pitch, 0.45f);
  EXPECT_EQ(lab.distance, 25.3f);
  EXPECT_TRUE(lab.inLab);
  EXPECT_EQ(lab.manualRadius, 11.4f);

  const VantorelCamera bench = VantorelCamera::opticalHome();
  EXPECT_EQ(bench.target, VantorelCamera::homeTarget);
  EXPECT_EQ(bench.target, glm::vec3(-0.1f, -1.11f, -0.33f));
  EXPECT_EQ(bench.yaw, 0.54f);
  EXPECT_EQ(bench.pitch, 0.49f);
  EXPECT_EQ(bench.distance, 11.4f);
  EXPECT_FALSE(bench.inLab);
  EXPECT_EQ(bench.manualRadius, 11.4f);

  for (const VantorelCamera& pose : {lab, bench}) {
    EXPECT_FALSE(pose.flying);
    EXPECT_FALSE(pose.goal.has_value());
    EXPECT_FALSE(pose.goalDistance.has_value());
  }
}

TEST(VantorelCamera, DirectionsAreOrthonormalAndTheEyeSitsBehindTheTarget) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  const glm::vec3 b = camera.back();
  EXPECT_NEAR(glm::length(b), 1.0f, 1e-6f);
  EXPECT_NEAR(glm::dot(b, camera.right()), 0.0f, 1e-6f);
  expectNear(camera.up(), glm::cross(b, camera.right()));
  // The eye is the target plus distance times back, where back is (sin yaw cos pitch, sin pitch,
  // cos yaw cos pitch).
  expectNear(camera.eye(),
             camera.target + 11.4f * glm::vec3(std::sin(0.54f) * std::cos(0.49f), std::sin(0.49f),
                                               std::cos(0.54f) * std::cos(0.49f)));
}

TEST(VantorelCamera, FlightKeepsTheEyeAndRemembersTheOrbitDistance) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  const glm::vec3 eye = camera.eye();
  camera.goal = glm::vec3(1.0f);
  camera.goalDistance = 2.0f;

  // Entering flight shortens the distance to 0.55, keeps manualRadius and clears any glide, while
  // the eye stays where it was.
  camera.setFlight(true);
  EXPECT_TRUE(camera.flying);
  EXPECT_EQ(camera.distance, 0.55f);
  EXPECT_EQ(camera.manualRadius, 11.4f);
  EXPECT_FALSE(camera.goal.has_value());
  EXPECT_FALSE(camera.goalDistance.has_value());
  expectNear(camera.eye(), eye);

  camera.setFlight(false); // 11.4 clamped to 1...6
  EXPECT_FALSE(camera.flying);
  EXPECT_EQ(camera.distance, 6.0f);
  expectNear(camera.eye(), eye);

  // This case checks the lower end of the range: a remembered radius of 0.3 becomes 1 on leaving
  // flight.
  VantorelCamera close = VantorelCamera::opticalHome();
  close.setFlight(true);
  close.manualRadius = 0.3f;
  close.setFlight(false);
  EXPECT_EQ(close.distance, 1.0f);
}

TEST(VantorelCamera, SetFlightToTheCurrentModeChangesNothing) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.goal = glm::vec3(1.0f);
  camera.goalDistance = 2.0f;
  const VantorelCamera before = camera;
  camera.setFlight(false);
  EXPECT_EQ(camera, before);
}

TEST(VantorelCamera, FocusGlidesToANodeAndIgnoresOthers) {
  struct Case {
    std::int64_t node;
    std::optional<glm::vec3> goal;
    std::optional<float> goalDistance;
  };
  // Nodes 0 to 5 have goals and glide distances. Nodes 6 and -1 leave the camera unchanged.
  const std::vector<Case> cases = {
      {0, glm::vec3(-3.35f, 0.1f, 0.1f), 2.4f},
      {1, glm::vec3(0.0f, 0.18f, 0.0f), 3.05f},
      {2, glm::vec3(2.7f, 0.4f, 1.52f), 2.4f},
      {3, glm::vec3(2.7f, 0.4f, -1.52f), 2.4f},
      {4, glm::vec3(0.52f, -0.82f, -2.68f), 2.4f},
      {5, glm::vec3(-1.94f, 0.76f, -2.24f), 2.4f},
      {6, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    VantorelCamera camera = VantorelCamera::opticalHome();
    const VantorelCamera before = camera;
    camera.focus(c.node);
    EXPECT_EQ(camera.goal, c.goal) << c.node;
    EXPECT_EQ(camera.goalDistance, c.goalDistance) << c.node;
    if (!c.goal) {
      EXPECT_EQ(camera, before) << c.node;
    }
  }

  VantorelCamera flying = VantorelCamera::opticalHome();
  flying.setFlight(true);
  // Focusing while flying returns the camera to orbit, so the glide has an orbit distance to ease
  // toward.
  flying.focus(2);
  EXPECT_FALSE(flying.flying);
  EXPECT_EQ(flying.goalDistance, 2.4f);
}

TEST(VantorelCamera, RotateTurnsAndStopsThePitch) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.goal = glm::vec3(0.0f);
  camera.goalDistance = 3.0f;
  // The cases imply yaw moves by -0.007 per point, so 10 points subtract 0.07. A pitch of 1000
  // points stops at 1.54, and the call also cancels the glide.
  camera.rotate(10.0f, 1000.0f);
  EXPECT_FLOAT_EQ(camera.yaw, 0.54f - 0.07f);
  EXPECT_EQ(camera.pitch, 1.54f);
  EXPECT_FALSE(camera.goal.has_value());
  EXPECT_EQ(camera.target, VantorelCamera::homeTarget); // an orbit turns about the target

  camera.rotate(0.0f, -5000.0f);
  EXPECT_EQ(camera.pitch, -1.54f);
}

TEST(VantorelCamera, RotateInFlightTurnsAboutTheEye) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.setFlight(true);
  const glm::vec3 eye = camera.eye();
  // In flight the eye stays fixed, and the target is rebuilt 0.55 ahead of it along the new view.
  camera.rotate(-120.0f, 40.0f);
  expectNear(camera.eye(), eye);
  EXPECT_EQ(camera.distance, 0.55f);
  expectNear(camera.target, eye - 0.55f * camera.back());
}

TEST(VantorelCamera, PanMovesTheTargetAlongTheViewsLeftAndUp) {
  struct Case {
    bool flying;
    float height;
    float scale; // scene units per point
  };
  // In orbit the cases expect 0.84 times the distance divided by the height per point. In flight
  // the expected scale is 1.764 divided by the height.
  const std::vector<Case> cases = {
      {false, 500.0f, 0.84f * 11.4f / 500.0f},
      {false, 0.5f, 0.84f * 11.4f}, // a height of 1 or less counts as 1
      {true, 500.0f, 1.764f / 500.0f},
  };
  for (const Case& c : cases) {
    VantorelCamera camera = VantorelCamera::opticalHome();
    if (c.flying) {
      camera.setFlight(true);
      camera.manualRadius = 11.4f;
    }
    const glm::vec3 start = camera.target;
    camera.pan(30.0f, -20.0f, c.height);
    // A positive dx moves the target along -right, and dy moves it along up. So 30, -20 shifts it
    // left and down.
    expectNear(camera.target, start + c.scale * (30.0f * -camera.right() - 20.0f * camera.up()), 1e-4f);
  }
}

TEST(VantorelCamera, DollyStopsAtTheZoomRange) {
  struct Case {
    VantorelCamera camera;
    float amount;
    float distance;
  };
  // The laboratory allows distances up to 54 and the bench up to 36, both down to 0.2. A scroll of
  // 50 multiplies the distance by exp(-0.6), which is exp(-0.012) per unit.
  const std::vector<Case> cases = {
      {roomyLaboratoryOrbit(), -10000.0f, 54.0f},
      {VantorelCamera::opticalHome(), -10000.0f, 36.0f},
      {roomyLaboratoryOrbit(), 10000.0f, 0.2f},
      {VantorelCamera::opticalHome(), 10000.0f, 0.2f},
      {VantorelCamera::opticalHome(), 50.0f, 11.4f * std::exp(-0.6f)},
  };
  for (Case c : cases) {
    c.camera.dolly(c.amount);
    EXPECT_FLOAT_EQ(c.camera.distance, c.distance) << c.amount;
  }
}

TEST(VantorelCamera, DollyInFlightMovesForward) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.setFlight(true);
  const glm::vec3 eye = camera.eye();
  camera.dolly(40.0f); // 1 unit forward
  expectNear(camera.eye(), eye - camera.back());
  EXPECT_EQ(camera.distance, 0.55f);
}

TEST(VantorelCamera, FlightKeysMoveAtTheWorkspacesSpeed) {
  struct Case {
    bool inLab;
    bool fast;
    float speed;
  };
  // The expected speeds are 2.15 on the bench and 4 in the laboratory, rising to 6 and 12 with the
  // fast key.
  const std::vector<Case> cases = {
      {false, false, 2.15f}, {false, true, 6.0f}, {true, false, 4.0f}, {true, true, 12.0f}};
  for (const Case& c : cases) {
    VantorelCamera camera = VantorelCamera::laboratoryHome();
    camera.target = {0.0f, 5.0f, 0.0f};
    camera.distance = 1.0f;
    camera.inLab = c.inLab;
    camera.setFlight(true);
    camera.goal = glm::vec3(0.0f);
    camera.goalDistance = 1.0f;
    const glm::vec3 start = camera.target;
    // A key x of 1 moves along right, and a key z of 1 moves along -back.
    camera.advance(0.05f, {1.0f, 0.0f, 1.0f}, c.fast); // diagonal keys do not move faster
    EXPECT_FALSE(camera.goal.has_value());
    // The diagonal is normalised, so at speed 4 the move has length 0.05 × 4 = 0.2.
    const glm::vec3 expected = glm::normalize(camera.right() - camera.back()) * 0.05f * c.speed;
    expectNear(camera.target - start, expected);
  }

  VantorelCamera orbit = VantorelCamera::opticalHome();
  const VantorelCamera before = orbit;
  orbit.advance(0.05f, {0.0f, 1.0f, 1.0f}, true); // keys fly only in flight
  EXPECT_EQ(orbit, before);
}

TEST(VantorelCamera, TheGlideEasesTowardTheGoalAndSnaps) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.focus(3);
  const VantorelCamera before = camera;
  camera.advance(0.0f, glm::vec3(0.0f), false);
  EXPECT_EQ(camera, before); // no time, no progress

  camera.advance(1.0f / 60.0f, glm::vec3(0.0f), false);
  // Each frame closes a fraction k = 1 - exp(-9 dt) of the gap. At 1/60 s, k is about 0.139, so
  // the distance goes from 11.4 to about 10.15.
  const float k = 1.0f - std::exp(-9.0f / 60.0f);
  expectNear(camera.target, before.target + (glm::vec3(2.7f, 0.4f, -1.52f) - before.target) * k);
  EXPECT_FLOAT_EQ(camera.distance, 11.4f + k * (2.4f - 11.4f));

  int frames = 1;
  // The 1000-frame cap turns a glide that never ends into a failure instead of a hang.
  while (camera.goal && frames < 1000) {
    camera.advance(1.0f / 60.0f, glm::vec3(0.0f), false);
    ++frames;
  }
  EXPECT_FALSE(camera.goal.has_value());
  EXPECT_FALSE(camera.goalDistance.has_value());
  // Exact equality shows the glide snaps onto the goal rather than only approaching it.
  EXPECT_EQ(camera.target, glm::vec3(2.7f, 0.4f, -1.52f));
  EXPECT_EQ(camera.distance, 2.4f);

  VantorelCamera jump = VantorelCamera::opticalHome();
  jump.focus(1);
  jump.advance(100.0f, glm::vec3(0.0f), false); // a long frame arrives at once
  EXPECT_FALSE(jump.goal.has_value());
  EXPECT_EQ(jump.target, glm::vec3(0.0f, 0.18f, 0.0f));
  EXPECT_EQ(jump.distance, 3.05f);
}

TEST(VantorelCamera, AGoalWithoutItsDistanceDoesNotGlide) {
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.goal = glm::vec3(1.0f);
  const VantorelCamera before = camera;
  // A goal set without goalDistance leaves the camera unchanged even when time passes.
  camera.advance(0.5f, glm::vec3(0.0f), false);
  EXPECT_EQ(camera, before);
}

TEST(VantorelCamera, TheRoomShortensAnOrbitAndMovesAFlight) {
  // Orbit: the eye would leave through the +z wall; the distance shrinks so the eye lands on it.
  VantorelCamera orbit = VantorelCamera::laboratoryHome();
  // With yaw 0 and pitch 0, back is +z. The eye would sit at z 30, beyond the wall at 24, so the
  // distance shrinks to 24 - 20 = 4.
  orbit.yaw = 0.0f;
  orbit.pitch = 0.0f;
  orbit.target = {0.0f, 5.0f, 20.0f};
  orbit.distance = 10.0f;
  orbit.constrainToRoom();
  EXPECT_FLOAT_EQ(orbit.distance, 4.0f);
  EXPECT_FLOAT_EQ(orbit.eye().z, 24.0f);

  // A target outside the room is clamped into it first; the distance never drops below 0.05.
  VantorelCamera corner = VantorelCamera::laboratoryHome();
  corner.target = {40.0f, 30.0f, 40.0f};
  corner.constrainToRoom();
  // Each coordinate of the target is held 0.05 inside the matching upper face.
  EXPECT_EQ(corner.target, glm::vec3(31.35f, 15.65f, 23.95f));
  EXPECT_GE(corner.distance, 0.05f);
  EXPECT_TRUE(insideRoom(corner));

  // Flight: the eye is put back on the wall, the distance stays.
  VantorelCamera flight = VantorelCamera::laboratoryHome();
  flight.setFlight(true);
  // The target lies below the floor. The eye is lifted to the floor height of 0.22, and the flight
  // distance stays 0.55.
  flight.target = {0.0f, -3.0f, 0.0f};
  flight.constrainToRoom();
  EXPECT_EQ(flight.distance, 0.55f);
  EXPECT_NEAR(flight.eye().y, 0.22f, 1e-5f);

  // The bench has no walls.
  VantorelCamera bench = VantorelCamera::opticalHome();
  bench.target = {100.0f, -50.0f, 80.0f};
  const VantorelCamera before = bench;
  bench.constrainToRoom();
  EXPECT_EQ(bench, before);
}

TEST(VantorelCamera, TheEyeStaysInTheRoomWhateverTheInput) {
  // The fixed seed makes any failing step reproducible.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> pointer(-600.0f, 600.0f);
  std::uniform_real_distribution<float> scroll(-300.0f, 300.0f);
  // Actions 6 and 7 both fall to the default branch, so advance is drawn twice as often as any
  // other operation.
  std::uniform_int_distribution<int> action(0, 7);
  std::uniform_int_distribution<int> key(-1, 1);
  std::uniform_int_distribution<int> node(-1, 6);
  std::uniform_real_distribution<float> frame(0.0f, 0.08f);

  VantorelCamera camera = VantorelCamera::laboratoryHome();
  for (int step = 0; step < 20000; ++step) {
    switch (action(random)) {
    case 0:
      camera.rotate(pointer(random), pointer(random));
      break;
    case 1:
      camera.pan(pointer(random), pointer(random), 400.0f);
      break;
    case 2:
      camera.dolly(scroll(random));
      break;
    case 3:
      camera.setFlight(!camera.flying);
      break;
    case 4:
      camera.focus(node(random));
      break;
    case 5:
      // These goals can reach 36, 12 and 30 along the three axes, beyond the room on x and below
      // its floor on y, so the glide has to be held inside. goalDistance ranges from 0 to 60.
      camera.goal = glm::vec3(pointer(random) * 0.06f, pointer(random) * 0.02f, pointer(random) * 0.05f);
      camera.goalDistance = std::abs(scroll(random)) * 0.2f;
      break;
    default:
      // Each key axis is -1, 0 or 1, and the fast key is on in one draw out of three.
      camera.advance(frame(random), glm::vec3(key(random), key(random), key(random)), key(random) > 0);
      break;
    }
    ASSERT_TRUE(insideRoom(camera)) << "after step " << step;
    // The 0.05 floor is checked only while orbiting.
    if (!camera.flying) {
      ASSERT_GE(camera.distance, 0.05f) << "after step " << step;
    }
  }
}

TEST(VantorelCamera, NonFiniteInputIsRefused) {
  const float nan = std::nanf("");
  const float infinity = INFINITY;
  VantorelCamera camera = VantorelCamera::laboratoryHome();
  // Focusing first leaves a pending glide, so the NaN frame time below has something it could
  // disturb.
  camera.focus(1);
  const VantorelCamera before = camera;
  camera.rotate(nan, 1.0f);
  camera.pan(1.0f, infinity, 300.0f);
  camera.dolly(nan);
  camera.advance(nan, glm::vec3(0.0f), false);
  camera.advance(0.01f, glm::vec3(nan, 0.0f, 0.0f), false);
  EXPECT_EQ(camera, before);
}

TEST(VantorelCamera, MatrixScalesFollowTheAspect) {
  struct Case {
    float aspect;
    float sx;
    float sy;
  };
  // The cases follow one rule: sy is 2.07 times the aspect, held within 0.5175 to 2.42, and sx is
  // sy divided by the aspect. For aspect 2, 4.14 is held to 2.42, giving an sx of 1.21. For aspect
  // 0.1, 0.207 is raised to 0.5175, giving an sx of 5.175.
  const std::vector<Case> cases = {
      {1.0f, 2.07f, 2.07f},  {2.0f, 1.21f, 2.42f},    {0.1f, 5.175f, 0.5175f},
      {1.1f, 2.07f, 2.277f}, {0.25f, 2.07f, 0.5175f}, {0.2f, 2.5875f, 0.5175f},
  };
  VantorelCamera camera = VantorelCamera::opticalHome();
  const glm::vec3 e = camera.eye();
  const glm::vec3 forward = -camera.back();
  for (const Case& c : cases) {
    const glm::mat4 m = camera.matrix(c.aspect);
    // A point 10 ahead and one unit right (or up) lands at scale / 10 in normalised coordinates.
    EXPECT_NEAR(ndc(m, e + 10.0f * forward + camera.right()).x * 10.0f, c.sx, 2e-5f) << c.aspect;
    EXPECT_NEAR(ndc(m, e + 10.0f * forward + camera.up()).y * 10.0f, c.sy, 2e-5f) << c.aspect;
  }
}

TEST(VantorelCamera, MatrixIsProjectionTimesViewWithDepthZeroToOne) {
  // Looking down -z from (0, 0, 5): the view is a pure translation, so the product shows the projection.
  VantorelCamera camera = VantorelCamera::opticalHome();
  camera.target = glm::vec3(0.0f);
  camera.yaw = 0.0f;
  camera.pitch = 0.0f;
  camera.distance = 5.0f;
  const glm::mat4 m = camera.matrix(1.0f);
  // -1.0001563 is 160 / (0.025 - 160) and -0.0250039 is -0.025 × 160 / (160 - 0.025), the
  // zero-to-one depth terms for the near and far planes checked below. The last column is this
  // projection applied to the view's translation of -5 in z.
  const glm::mat4 expected(glm::vec4(2.07f, 0, 0, 0), glm::vec4(0, 2.07f, 0, 0),
                           glm::vec4(0, 0, -1.0001563f, -1),
                           glm::vec4(0, 0, -1.0001563f * -5.0f - 0.0250039f, 5.0f));
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) EXPECT_FLOAT_EQ(m[column][row], expected[column][row]) << column << row;
  }

  // From any pose: the target is at the centre, the near plane at depth 0 and the far plane at 1.
  VantorelCamera home = VantorelCamera::laboratoryHome();
  const glm::mat4 h = home.matrix(1.6f);
  const glm::vec4 target = ndc(h, home.target);
  EXPECT_NEAR(target.x, 0.0f, 1e-5f);
  EXPECT_NEAR(target.y, 0.0f, 1e-5f);
  EXPECT_NEAR(target.w, home.distance, 1e-4f); // w is the distance ahead of the eye
  // A point 0.025 ahead of the eye, on the near plane, maps to depth 0, and a point 160 ahead maps
  // to 1.
  EXPECT_NEAR(ndc(h, home.eye() - 0.025f * home.back()).z, 0.0f, 1e-3f);
  EXPECT_NEAR(ndc(h, home.eye() - 160.0f * home.back()).z, 1.0f, 1e-4f);
  const float middle = ndc(h, home.target).z;
  EXPECT_GT(middle, 0.0f);
  EXPECT_LT(middle, 1.0f);
  // A point behind the eye gets a negative clip w.
  EXPECT_LT(ndc(h, home.eye() + home.back()).w, 0.0f); // behind the eye
  EXPECT_GT(ndc(h, home.target + home.right()).x, 0.0f);
  EXPECT_GT(ndc(h, home.target + home.up()).y, 0.0f);
}

} // namespace vantorel
