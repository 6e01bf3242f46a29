#include "tests/viewport/ViewTestSupport.hpp"
#include "viewport/ViewOverlay.hpp"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

namespace vantorel {
namespace {

using testing::ViewFixture;

class ViewFrames : public ViewFixture {
protected:
  // Waits until the clock has drawn at least one more frame (the optical tick moves while running).
  bool waitForFrames(int64_t ticks = 1, int timeout = 5000) {
    const int64_t start = instrument.model().tick;
    return QTest::qWaitFor([&] { return instrument.model().tick >= start + ticks; }, timeout);
  }
  QLabel* callout() { return view().findChild<QLabel*>(QStringLiteral("callout")); }

  // Saves what the view shows when VANTOREL_VIEW_SHOTS names a folder, for a person to look at.
  void keepShot(const char* name) {
    if (const char* folder = std::getenv("VANTOREL_VIEW_SHOTS"))
      view().grabFramebuffer().save(QString::fromUtf8(folder) + "/" + name);
  }
};

TEST_F(ViewFrames, TheClockStepsTheSimulationAndDrawsTheScene) {
  ASSERT_TRUE(view().hasRenderer());
  EXPECT_EQ(view().findChild<QLabel*>(QStringLiteral("setupFailure")), nullptr);
  ASSERT_TRUE(waitForFrames(20));
  const QImage shot = view().grabFramebuffer();
  keepShot("laboratory.png");
  EXPECT_EQ(shot.size(), view().size() * view().devicePixelRatio());
  // Not one flat colour: the hall and its stations stand against the backdrop.
  EXPECT_NE(shot.pixel(10, 10), shot.pixel(shot.width() / 2, shot.height() / 2));
}

} // namespace
} // namespace vantorel
