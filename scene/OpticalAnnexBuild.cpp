#include "scene/Machinery.hpp"
#include "scene/OpticalAnnex.hpp"
#include "scene/OpticalBench.hpp"
#include "simulation/VantorelLayout.hpp"

#include <cmath>
#include <numbers>

namespace vantorel::OpticalAnnex {

namespace {

constexpr glm::vec3 legColor{0.2f, 0.27f, 0.3f};
constexpr glm::vec3 padColor{0.6f, 0.66f, 0.65f};
constexpr glm::vec3 jacketColor{0.2f, 0.27f, 0.3f};
constexpr glm::vec3 coreColor{0.08f, 0.53f, 0.66f};

} // namespace

void build(SceneBatch& batch, const VantorelSimulation& optical, const MaterialLab& lab) {
  // The bench as it runs, always with trails and never with a selection ring, shrunk onto its table.
  SceneBatch bench;
  OpticalBench::build(bench, optical, -1, true);
  Machinery::build(bench, optical);
  batch.append(bench, origin, scale);

  // The table's heights are the laboratory's own: it stands on the floor whatever the origin's height.
  for (int k = 0; k < 4; ++k) {
    const float a =
        static_cast<float>(k) * std::numbers::pi_v<float> / 2.0f + std::numbers::pi_v<float> / 4.0f;
    const float x = origin.x + 1.5f * std::cos(a);
    const float z = origin.z + 1.5f * std::sin(a);
    batch.rod({x, 0.08f, z}, {x, 1.63f, z}, 0.14f, legColor, 0.0f);
    batch.rod({x, 0.045f, z}, {x, 0.115f, z}, 0.24f, padColor, 0.0f);
  }

  // The fibre from the annex's cyan receiver to the laser encoder; its core glows with the light the
  // laboratory receives, and it follows the encoder wherever it is moved.
  const glm::vec3 encoder = lab.positions[5];
  const glm::vec3 p0 = origin + scale * VantorelLayout::nodePositions()[3];
  const glm::vec3 p1 = p0 + glm::vec3(0.0f, 0.12f, -0.8f);
  const glm::vec3 p2{encoder.x, p0.y + 0.38f, p0.z - 0.8f};
  const glm::vec3 p3 = encoder + glm::vec3(0.0f, 0.52f, -0.35f);
  const glm::vec3 raised{0.0f, 0.053f, 0.0f};
  const glm::vec3 points[] = {p0, p1, p2, p3};
  for (int i = 0; i < 3; ++i) {
    batch.rod(points[i], points[i + 1], 0.06f, jacketColor, 0.0f);
    batch.rod(points[i] + raised, points[i + 1] + raised, 0.016f, coreColor, 0.72f * lab.opticalInput);
  }
}

} // namespace vantorel::OpticalAnnex
