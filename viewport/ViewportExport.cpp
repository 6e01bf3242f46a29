/*
 * Renders the current scene into a PNG at a path chosen in a save dialog, sized from the view's
 * bounds. Any failure is shown in an alert; a missing renderer or a cancelled dialog does nothing.
 */
#include "instrument/Instrument.hpp"
#include "platform/Dialogs.hpp"
#include "render/VantorelGPU.hpp"
#include "viewport/PngFile.hpp"
#include "viewport/Viewport.hpp"

#include <exception>

namespace vantorel {

void InstrumentView::exportImage() {
  if (!renderer) return;
  const std::optional<std::filesystem::path> location =
      dialogs->chooseSaveLocation("Vantorel view.png", FileType{"PNG image", {"png"}});
  if (!location) return;

  const glm::ivec2 size = ViewGeometry::exportSize(bounds());
  const SceneBatch scene = buildScene();
  const VantorelCamera camera = instrument.camera();
  const glm::mat4 matrix = camera.matrix(2560.0f / static_cast<float>(size.y));
  // Unlike the screen's, the picture's time value does not wrap.
  const float time = static_cast<float>(instrument.model().tick) / 120.0f;

  // Holds either the writer's error text or an exception's message. The catch sits between
  // makeCurrent and doneCurrent, so the context is released on every path.
  std::optional<std::string> failure;
  makeCurrent();
  try {
    const QImage picture = renderer->snapshot(scene, matrix, camera.eye(), time, size.x, size.y);
    failure = PngFile::write(picture, *location);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  doneCurrent();
  if (failure) dialogs->alert(*failure, "");
}

} // namespace vantorel
