#include "simulation/MaterialLab.hpp"

namespace vantorel {

MaterialLab MaterialLab::init() {
  MaterialLab lab;
  lab.pieces.reserve(72);
  return lab;
}

MaterialLab::ReturnTrack::ReturnTrack(const std::array<glm::vec3, 8>&) {}
glm::vec3 MaterialLab::ReturnTrack::point(float) const {
  return points[0];
}

void MaterialLab::step() {}
glm::vec3 MaterialLab::point(int64_t, int64_t, float) const {
  return glm::vec3(0.0f);
}
std::string MaterialLab::status(int64_t) const {
  return {};
}
void MaterialLab::transform(MaterialPiece&) {}
void MaterialLab::finishStation(int64_t) {}
void MaterialLab::join(const std::vector<int64_t>&) {}
bool MaterialLab::feed(int64_t) {
  return false;
}
void MaterialLab::feedSet() {}
bool MaterialLab::generate() {
  return false;
}
bool MaterialLab::validRoute(const std::vector<int64_t>&) {
  return false;
}
bool MaterialLab::setRoute(int64_t, const std::vector<int64_t>&) {
  return false;
}
bool MaterialLab::move(int64_t, glm::vec3) {
  return false;
}
bool MaterialLab::reclaimProduct(int64_t) {
  return false;
}
void MaterialLab::reset() {}

} // namespace vantorel
