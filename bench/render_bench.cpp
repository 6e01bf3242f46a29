// The renderer's main-thread cost: level of detail and upload (fill), and a whole on-screen draw of the
// laboratory's start-up scene at 1280 × 800. The GPU benchmarks need a display (run under xvfb-run).

#include "render/VantorelGPU.hpp"
#include "scene/Laboratory.hpp"
#include "scene/LocalControls.hpp"
#include "scene/Machinery.hpp"
#include "scene/MaterialFloor.hpp"
#include "scene/MaterialMachinery.hpp"
#include "scene/OpticalAnnex.hpp"
#include "scene/OpticalBench.hpp"
#include "scene/ReturnGantry.hpp"
#include "simulation/MaterialLab.hpp"
#include "simulation/VantorelCamera.hpp"
#include "simulation/VantorelSimulation.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace vantorel {
namespace {

constexpr int64_t width = 1280;
constexpr int64_t height = 800;

// The laboratory as it opens, in the view's scene order.
const SceneBatch& laboratoryScene() {
  static const SceneBatch scene = [] {
    const MaterialLab lab = MaterialLab::init();
    SceneBatch batch;
    batch.isLaboratory = true;
    batch.append(Laboratory::building());
    MaterialFloor::build(batch, lab, 4, std::nullopt);
    MaterialMachinery::build(batch, lab);
    ReturnGantry::build(batch, lab);
    LocalControls::build(batch, lab);
    OpticalAnnex::build(batch, VantorelSimulation{}, lab);
    return batch;
  }();
  return scene;
}

// The optical bench as it opens: node 1 selected, trails on.
const SceneBatch& opticalScene() {
  static const SceneBatch scene = [] {
    const VantorelSimulation model;
    SceneBatch batch;
    OpticalBench::build(batch, model, 1, true);
    Machinery::build(batch, model);
    return batch;
  }();
  return scene;
}

glm::mat4 opticalMatrix() {
  return VantorelCamera::opticalHome().matrix(static_cast<float>(width) / static_cast<float>(height));
}

glm::mat4 laboratoryMatrix() {
  return VantorelCamera::laboratoryHome().matrix(static_cast<float>(width) / static_cast<float>(height));
}

void FillLaboratory(benchmark::State& state) {
  const SceneBatch& scene = laboratoryScene();
  const glm::mat4 matrix = laboratoryMatrix();
  std::vector<Part> destination(static_cast<std::size_t>(scene.instanceCount()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VantorelGPU::fill(scene, matrix, width, height, destination.data()));
    benchmark::ClobberMemory();
  }
  state.counters["parts"] = static_cast<double>(scene.instanceCount());
}
BENCHMARK(FillLaboratory);

void FillOptical(benchmark::State& state) {
  const SceneBatch& scene = opticalScene();
  const glm::mat4 matrix = opticalMatrix();
  std::vector<Part> destination(static_cast<std::size_t>(scene.instanceCount()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VantorelGPU::fill(scene, matrix, width, height, destination.data()));
    benchmark::ClobberMemory();
  }
  state.counters["parts"] = static_cast<double>(scene.instanceCount());
}
BENCHMARK(FillOptical);

// An off-screen context and a 1280 × 800 framebuffer standing in for the view's.
int applicationArgc = 1;
char applicationName[] = "bench_render";
char* applicationArgv[] = {applicationName, nullptr};

struct Surface {
  QGuiApplication application{applicationArgc, applicationArgv};
  QOpenGLContext context;
  QOffscreenSurface surface;
  QOpenGLFunctions_3_3_Core* gl = nullptr;
  GLuint texture = 0;
  GLuint framebuffer = 0;

  Surface() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    context.setFormat(format);
    context.create();
    surface.setFormat(context.format());
    surface.create();
    context.makeCurrent(&surface);
    gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context);
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  }
};

Surface& surface() {
  static Surface s;
  return s;
}

struct Workspace {
  const SceneBatch& scene;
  glm::mat4 matrix;
  glm::vec3 eye;
};

Workspace workspace(bool laboratory) {
  const VantorelCamera camera = laboratory ? VantorelCamera::laboratoryHome() : VantorelCamera::opticalHome();
  return {laboratory ? laboratoryScene() : opticalScene(),
          camera.matrix(static_cast<float>(width) / static_cast<float>(height)), camera.eye()};
}

// The main thread's share of one frame: upload and encoding, the GPU's work finished outside the timing.
// On the software renderer this includes the driver's vertex work, which runs on the calling thread.
void Draw(benchmark::State& state, bool laboratory) {
  Surface& s = surface();
  VantorelGPU gpu;
  const Workspace w = workspace(laboratory);
  for (auto _ : state) {
    gpu.draw(w.scene, w.matrix, w.eye, 0.0f, width, height, {s.framebuffer, width, height});
    state.PauseTiming();
    s.gl->glFinish();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(w.scene.instanceCount());
}
BENCHMARK_CAPTURE(Draw, Laboratory, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(Draw, Optical, false)->Unit(benchmark::kMillisecond)->Iterations(20);

// A whole frame including the software renderer's GPU work: what bounds the frame rate here.
void Frame(benchmark::State& state, bool laboratory) {
  Surface& s = surface();
  VantorelGPU gpu;
  const Workspace w = workspace(laboratory);
  for (auto _ : state) {
    gpu.draw(w.scene, w.matrix, w.eye, 0.0f, width, height, {s.framebuffer, width, height});
    s.gl->glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(Frame, Laboratory, true)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_CAPTURE(Frame, Optical, false)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
} // namespace vantorel
