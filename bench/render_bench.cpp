// The renderer's main-thread cost: level of detail and upload (fill), and a whole on-screen draw of the
// laboratory's start-up scene at 1280 × 800. The GPU benchmarks need a display (run under xvfb-run).

#include "render/VantorelGPU.hpp"
#include "scene/Laboratory.hpp"
#include "scene/LocalControls.hpp"
#include "scene/MaterialMachinery.hpp"
#include "scene/ReturnGantry.hpp"
#include "simulation/MaterialLab.hpp"
#include "simulation/VantorelCamera.hpp"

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

// The laboratory as it opens, from the builders that exist so far: the building, the station bodies
// at their places, the return gantry and the control pendants.
const SceneBatch& laboratoryScene() {
  static const SceneBatch scene = [] {
    const MaterialLab lab = MaterialLab::init();
    SceneBatch batch;
    batch.isLaboratory = true;
    batch.append(Laboratory::building());
    using Body = void (*)(SceneBatch&);
    const Body bodies[] = {MaterialMachinery::hydraulicBody, MaterialMachinery::pneumaticBody,
                           MaterialMachinery::differentialBody, MaterialMachinery::pressBody,
                           MaterialMachinery::encoderBody};
    for (std::size_t station = 1; station <= 5; ++station) {
      SceneBatch body;
      bodies[station - 1](body);
      batch.append(body, lab.positions[station], 1.0f);
    }
    ReturnGantry::build(batch, lab);
    LocalControls::build(batch, lab);
    return batch;
  }();
  return scene;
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

void FillOpticalCopy(benchmark::State& state) {
  // The optical path copies every bucket as it stands; the laboratory's parts stand in for its size.
  SceneBatch scene = laboratoryScene();
  scene.isLaboratory = false;
  const glm::mat4 matrix = laboratoryMatrix();
  std::vector<Part> destination(static_cast<std::size_t>(scene.instanceCount()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VantorelGPU::fill(scene, matrix, width, height, destination.data()));
    benchmark::ClobberMemory();
  }
  state.counters["parts"] = static_cast<double>(scene.instanceCount());
}
BENCHMARK(FillOpticalCopy);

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

// The main thread's share of one frame: upload and encoding, the GPU's work finished outside the timing.
void DrawLaboratory(benchmark::State& state) {
  Surface& s = surface();
  VantorelGPU gpu;
  const SceneBatch& scene = laboratoryScene();
  const glm::mat4 matrix = laboratoryMatrix();
  const glm::vec3 eye = VantorelCamera::laboratoryHome().eye();
  for (auto _ : state) {
    gpu.draw(scene, matrix, eye, 0.0f, width, height, {s.framebuffer, width, height});
    state.PauseTiming();
    s.gl->glFinish();
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(scene.instanceCount());
}
BENCHMARK(DrawLaboratory)->Unit(benchmark::kMillisecond)->Iterations(20);

// A whole frame including the software renderer's GPU work: what bounds the frame rate here.
void FrameLaboratory(benchmark::State& state) {
  Surface& s = surface();
  VantorelGPU gpu;
  const SceneBatch& scene = laboratoryScene();
  const glm::mat4 matrix = laboratoryMatrix();
  const glm::vec3 eye = VantorelCamera::laboratoryHome().eye();
  for (auto _ : state) {
    gpu.draw(scene, matrix, eye, 0.0f, width, height, {s.framebuffer, width, height});
    s.gl->glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FrameLaboratory)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
} // namespace vantorel
