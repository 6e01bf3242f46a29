#include "render/VantorelGPU.hpp"

#include <QColorSpace>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

constexpr int64_t width = 96;
constexpr int64_t height = 64;

// An off-screen OpenGL 3.3 core context, current for the test.
class Render : public ::testing::Test {
protected:
  void SetUp() override {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
  }
  void TearDown() override {
    context.makeCurrent(&surface);
    context.doneCurrent();
  }

  QOpenGLContext context;
  QOffscreenSurface surface;
};

glm::mat4 camera(glm::vec3 eye, glm::vec3 target) {
  const glm::mat4 projection =
      glm::perspectiveRH_ZO(glm::radians(45.0f), float(width) / float(height), 0.1f, 100.0f);
  return projection * glm::lookAt(eye, target, glm::vec3(0, 1, 0));
}

// The pixel of the picture that shows world point p.
QPoint pixelOf(const glm::mat4& viewProjection, glm::vec3 p) {
  const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return {int((ndc.x * 0.5f + 0.5f) * width), int((0.5f - ndc.y * 0.5f) * height)};
}

int brightness(const QImage& image, QPoint p) {
  const QRgb c = image.pixel(p);
  return qRed(c) + qGreen(c) + qBlue(c);
}

void addFloor(SceneBatch& scene, float y) {
  scene.add(Shape::box, {0, y - 0.05f, 0}, {12, 0.1f, 12}, glm::quat(1, 0, 0, 0), {0.8f, 0.8f, 0.8f}, 0);
}

TEST_F(Render, ALitPartStandsOutAgainstTheSky) {
  VantorelGPU gpu;
  SceneBatch scene;
  scene.add(Shape::sphere, {0, 0, 0}, {1, 1, 1}, glm::quat(1, 0, 0, 0), {0.9f, 0.3f, 0.2f}, 0);
  const glm::mat4 viewProjection = camera({0, 1, 5}, {0, 0, 0});
  const QImage image = gpu.snapshot(scene, viewProjection, {0, 1, 5}, 0, width, height);
  const QRgb sphere = image.pixel(pixelOf(viewProjection, {0, 0.5f, 0.87f}));
  const QRgb sky = image.pixel(2, 2);
  EXPECT_GT(qRed(sphere), 120);
  EXPECT_GT(qRed(sphere), qGreen(sphere) + 40) << "the part keeps its colour";
  EXPECT_LT(qRed(sky) + qGreen(sky) + qBlue(sky) + 100, qRed(sphere) + qGreen(sphere) + qBlue(sphere));
  EXPECT_GT(qBlue(sky), qRed(sky)) << "and bluish";
}

TEST_F(Render, APartShadowsTheFloorButTheRoomEnvelopeDoesNot) {
  VantorelGPU gpu;
  for (bool laboratory : {false, true}) {
    SceneBatch scene;
    scene.isLaboratory = laboratory;
    addFloor(scene, -1);
    // A table top 2 above the floor.
    scene.add(Shape::box, {0, 1, 0}, {2, 0.1f, 2}, glm::quat(1, 0, 0, 0), {0.5f, 0.5f, 0.5f}, 0);
    // A roof over everything, as the laboratory building's envelope has.
    scene.isRoomEnvelope = true;
    scene.add(Shape::box, {0, 6, 0}, {40, 0.2f, 40}, glm::quat(1, 0, 0, 0), {0.7f, 0.7f, 0.7f}, 0);
    scene.isRoomEnvelope = false;
    const glm::vec3 eye{0, 5, 7};
    const glm::mat4 viewProjection = camera(eye, {0, -1, 0});
    const QImage image = gpu.snapshot(scene, viewProjection, eye, 0, width, height);
    // The light comes from above, from −x and +z over the bench and from +x and +z in the laboratory:
    // the table's shadow falls 2 × the light's horizontal lean away from it.
    const glm::vec3 shade = laboratory ? glm::vec3(-0.68f, -1, -0.44f) : glm::vec3(0.84f, -1, -1.0f);
    const glm::vec3 open = laboratory ? glm::vec3(1.6f, -1, 1.6f) : glm::vec3(-1.6f, -1, 1.6f);
    const int shaded = brightness(image, pixelOf(viewProjection, shade));
    const int lit = brightness(image, pixelOf(viewProjection, open));
    EXPECT_LT(shaded + 60, lit) << (laboratory ? "laboratory" : "bench");
  }
}

TEST_F(Render, AGlowingPartBloomsIntoItsSurroundings) {
  VantorelGPU gpu;
  const glm::vec3 eye{0, 0, 6};
  const glm::mat4 viewProjection = camera(eye, {0, 0, 0});
  int around[2] = {0, 0};
  for (int glowing = 0; glowing < 2; ++glowing) {
    SceneBatch scene;
    scene.add(Shape::sphere, {0, 0, 0}, {0.4f, 0.4f, 0.4f}, glm::quat(1, 0, 0, 0), {0.3f, 0.9f, 1.0f},
              glowing ? 1.0f : 0.0f);
    const QImage image = gpu.snapshot(scene, viewProjection, eye, 0, width, height);
    // Just outside the silhouette, on the backdrop.
    around[glowing] = brightness(image, pixelOf(viewProjection, {0.62f, 0, 0}));
  }
  EXPECT_GT(around[1], around[0] + 30);
}

TEST_F(Render, SnapshotsAreOpaqueSrgbPicturesOfTheAskedSize) {
  VantorelGPU gpu;
  SceneBatch scene;
  const glm::mat4 viewProjection = camera({0, 0, 5}, {0, 0, 0});
  const QImage image = gpu.snapshot(scene, viewProjection, {0, 0, 5}, 0, 33, 7);
  EXPECT_EQ(image.size(), QSize(33, 7));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_FALSE(image.hasAlphaChannel());
  EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
  const std::pair<int64_t, int64_t> refused[] = {{0, 10}, {10, 0}, {8193, 10}, {10, 8193}, {-1, -1}};
  for (auto [w, h] : refused) {
    try {
      gpu.snapshot(scene, viewProjection, {0, 0, 5}, 0, w, h);
      ADD_FAILURE() << w << " × " << h;
    } catch (const GpuFailure& failure) {
      EXPECT_EQ(failure.message(), "Invalid capture dimensions.");
    }
  }
}

TEST_F(Render, FramesDrawIntoTheGivenFramebufferAndAreCountedWhenTheGpuHasFinished) {
  VantorelGPU gpu;
  auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context);
  ASSERT_NE(gl, nullptr);
  GLuint texture = 0, framebuffer = 0;
  gl->glGenTextures(1, &texture);
  gl->glBindTexture(GL_TEXTURE_2D, texture);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 40, 30, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl->glGenFramebuffers(1, &framebuffer);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  gl->glClearColor(1, 0, 1, 1);
  gl->glClear(GL_COLOR_BUFFER_BIT);

  SceneBatch scene;
  scene.add(Shape::box, {0, 0, 0}, {1.5f, 1.5f, 1.5f}, glm::quat(1, 0, 0, 0), {0.9f, 0.9f, 0.2f}, 0);
  const glm::mat4 viewProjection = camera({0, 0, 5}, {0, 0, 0});
  // Rendered at 20 × 15 and scaled up into the 40 × 30 framebuffer.
  gpu.draw(scene, viewProjection, {0, 0, 5}, 0, 20, 15, {framebuffer, 40, 30});
  EXPECT_EQ(gpu.framesInFlight(), 1);
  GLint bound = 0;
  gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), framebuffer) << "the caller's framebuffer stays bound";
  unsigned char centre[4] = {}, corner[4] = {};
  gl->glReadPixels(20, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
  gl->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
  EXPECT_GT(centre[0], 100);
  EXPECT_GT(centre[0], centre[2] + 40) << "yellow box in the middle";
  EXPECT_FALSE(corner[0] == 255 && corner[1] == 0 && corner[2] == 255)
      << "the backdrop covers the whole framebuffer";

  gl->glFinish();
  EXPECT_EQ(gpu.presentationCounter().read().count, 0u) << "counted when the next frame looks";
  for (int frame = 0; frame < 3; ++frame) {
    gpu.draw(scene, viewProjection, {0, 0, 5}, 0, 20, 15, {framebuffer, 40, 30});
    EXPECT_LE(gpu.framesInFlight(), VantorelGPU::framesInFlightLimit);
    gl->glFinish();
  }
  const PresentationCounter::Reading reading = gpu.presentationCounter().read();
  EXPECT_EQ(reading.count, 3u);
  EXPECT_GT(reading.stamp, 0.0);
  EXPECT_EQ(gpu.framesInFlight(), 1);

  gl->glDeleteFramebuffers(1, &framebuffer);
  gl->glDeleteTextures(1, &texture);
}

TEST_F(Render, SetUpFailuresCarryTheirSentence) {
  try {
    VantorelGPU gpu(std::filesystem::path("/nonexistent/Vantorel.glsl"));
    ADD_FAILURE() << "set up without its shader library";
  } catch (const GpuFailure& failure) {
    EXPECT_EQ(failure.message(), "Vantorel.glsl is missing from the application resources.");
  }
  context.doneCurrent();
  try {
    VantorelGPU gpu;
    ADD_FAILURE() << "set up without a context";
  } catch (const GpuFailure& failure) {
    EXPECT_EQ(failure.message(), "An OpenGL device is required to run the vantorel.");
  }
}

TEST_F(Render, TheGeometryPassIsMultisampled) {
  VantorelGPU gpu;
  EXPECT_EQ(gpu.samples(), 4) << "llvmpipe offers four samples";
}

} // namespace
} // namespace vantorel

// The GUI application is made only when tests run, so that listing them needs no display.
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override { application = std::make_unique<QGuiApplication>(argc, argv); }
  void TearDown() override { application.reset(); }

private:
  int argc = 1;
  char name[12] = "test_render";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> application;
};

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
  return RUN_ALL_TESTS();
}
