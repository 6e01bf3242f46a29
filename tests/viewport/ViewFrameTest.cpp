#include "platform/PresentationCounter.hpp"
#include "tests/viewport/ViewTestSupport.hpp"
#include "viewport/ViewOverlay.hpp"

#include <QAccessible>
#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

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
      window->grab().save(QString::fromUtf8(folder) + "/" + name);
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

TEST_F(ViewFrames, PaintsThatQtAsksForShowTheLastFrameWithoutSteppingTheSimulation) {
  ASSERT_TRUE(waitForFrames());
  const int64_t tick = instrument.model().tick;
  const QImage first = view().grabFramebuffer();
  for (int i = 0; i < 3; ++i) view().repaint();
  const QImage again = view().grabFramebuffer(); // paints once more, with no event loop between
  EXPECT_EQ(instrument.model().tick, tick);
  EXPECT_EQ(first, again);
}

// A resize gives the widget a new framebuffer; the paint Qt asks for then shows the last frame again,
// scaled to the new size, and still does not step the simulation.
TEST_F(ViewFrames, AResizedViewShowsTheLastFrameAtOnce) {
  ASSERT_TRUE(waitForFrames(2));
  const int64_t tick = instrument.model().tick;
  for (const QSize size : {QSize(360, 240), QSize(520, 300)}) {
    viewport->resize(size);
    ASSERT_EQ(view().size(), size);
    const QImage shot = view().grabFramebuffer(); // no event loop since the resize: no new frame
    if (const char* folder = std::getenv("VANTOREL_VIEW_SHOTS"))
      shot.save(QStringLiteral("%1/resized-%2.png").arg(QString::fromUtf8(folder)).arg(size.width()));
    ASSERT_EQ(shot.size(), size * view().devicePixelRatio());
    EXPECT_EQ(instrument.model().tick, tick);
    int lit = 0;
    for (int y = 0; y < shot.height(); y += 8)
      for (int x = 0; x < shot.width(); x += 8)
        if (qGray(shot.pixel(x, y)) > 24) ++lit;
    EXPECT_GT(lit, (shot.width() / 8) * (shot.height() / 8) / 2) << "the picture, not a black view";
    EXPECT_NE(shot.pixel(10, 10), shot.pixel(shot.width() / 2, shot.height() / 2));
  }
}

// On the screen, not only in the widget's framebuffer: a window resized by the user shows the last
// frame, scaled, as soon as the resize has been drawn, with no part of the view left black until the
// next frame. The screen is read before the event loop runs again, so no new frame can stand in. The
// window grows from a small size to most of the screen, so nearly all of the view is area the screen
// has not shown before: one composed before the repaint was drawn leaves it black.
TEST_F(ViewFrames, AResizedWindowShowsTheLastFrameOnTheScreenAtOnce) {
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(viewport);
  window->resize(640, 420);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view().size() == QSize(640, 420); }, 5000));
  ASSERT_TRUE(waitForFrames(2));
  // Black 16-pixel tiles of the view on the screen: the scene has none.
  const auto blackTiles = [&] {
    const QImage screen = window->screen()->grabWindow(0).toImage();
    const QImage shown = screen.copy(QRect(view().mapToGlobal(QPoint(0, 0)), view().size()));
    int black = 0;
    for (int top = 0; top + 16 <= shown.height(); top += 16)
      for (int left = 0; left + 16 <= shown.width(); left += 16) {
        bool dark = true;
        for (int y = top; y < top + 16 && dark; ++y)
          for (int x = left; x < left + 16 && dark; ++x) dark = qGray(shown.pixel(x, y)) < 4;
        black += dark ? 1 : 0;
      }
    return black;
  };
  ASSERT_EQ(blackTiles(), 0) << "the scene before any resize";
  const QSize sizes[] = {QSize(400, 260),  QSize(1500, 950), QSize(320, 220),
                         QSize(1540, 960), QSize(360, 240),  QSize(1200, 800)};
  ASSERT_TRUE(window->screen()->geometry().contains(QRect(view().mapToGlobal(QPoint(0, 0)), sizes[3])))
      << "the screen holds the largest window";
  int resizesWithBlack = 0;
  for (int round = 0; round < 4; ++round)
    for (const QSize size : sizes) {
      window->resize(size);
      ASSERT_EQ(view().size(), size);
      // What the window system's expose of the new size draws: the update request composes the window
      // at once (repaint() would defer it when the last composition was less than a refresh ago).
      window->update();
      QEvent request(QEvent::UpdateRequest);
      QCoreApplication::sendEvent(window.get(), &request);
      ASSERT_EQ(window->backingStore()->size(), size) << "the window composed at its new size";
      const int black = blackTiles();
      if (black > 0) {
        ++resizesWithBlack;
        ADD_FAILURE() << black << " black tiles of the view on the screen at " << size.width() << " x "
                      << size.height();
      }
    }
  EXPECT_EQ(resizesWithBlack, 0);
}

// What a view shown in a process of its own made of the OpenGL driver it was given: the failure
// sentence it shows ("" for none), whether its clock stepped the simulation, and what the screen
// showed of the panel beside the view, of the view and of the failure's label.
struct ProbeResult {
  std::string failure;
  bool shown = false;
  bool steps = false;
  bool panelOnScreen = false;
  bool viewOnScreen = false;
  bool labelOnScreen = false;
};

ProbeResult probe(const QStringList& environment) {
  QProcess process;
  process.setProcessEnvironment(testing::driverEnvironment(environment));
  QStringList arguments;
  if (const char* folder = std::getenv("VANTOREL_VIEW_SHOTS"))
    arguments << QStringLiteral("%1/driver-%2.png")
                     .arg(QString::fromUtf8(folder),
                          environment.join(QLatin1Char('-')).replace(QLatin1Char('='), QLatin1Char('_')));
  process.start(QStringLiteral(VANTOREL_VIEW_PROBE), arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  std::map<std::string, std::string> said;
  for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0) said[line.left(colon).toStdString()] = line.mid(colon + 2).toStdString();
  }
  return {said["failure"],
          said["shown"] == "1",
          said["steps"] == "1",
          said["screen panel"] == "1",
          said["screen view"] == "1",
          said["screen label"] == "1"};
}

// Where Qt cannot make an OpenGL 3.3 core context the view says so (no context at all, or one that is
// too old); without a renderer its clock stays stopped and the simulation does not advance. Whatever
// the driver, the screen shows the window: the panel beside the view, and the view or its label.
TEST(ViewDrivers, AViewWithoutOpenGL33SaysWhyAndOnlyARunningRendererStepsTheSimulation) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "the drivers are chosen on X11";
  const struct Case {
    const char* driver;
    QStringList environment;
    std::string failure;
  } cases[] = {
      {"EGL, 3.1 offered",
       {"QT_XCB_GL_INTEGRATION=xcb_egl", "MESA_GL_VERSION_OVERRIDE=3.1"},
       "OpenGL 3.3 is required to run the vantorel; this system offers OpenGL 3.1."},
      {"GLX, 3.1 offered",
       {"QT_XCB_GL_INTEGRATION=xcb_glx", "MESA_GL_VERSION_OVERRIDE=3.1"},
       "OpenGL 3.3 is required to run the vantorel; this system offers OpenGL 3.1."},
      {"EGL", {"QT_XCB_GL_INTEGRATION=xcb_egl"}, ""},
      {"GLX", {"QT_XCB_GL_INTEGRATION=xcb_glx"}, ""},
  };
  for (const Case& c : cases) {
    const ProbeResult result = probe(c.environment);
    EXPECT_EQ(result.failure, c.failure) << c.driver;
    EXPECT_EQ(result.shown, !c.failure.empty()) << c.driver;
    EXPECT_EQ(result.steps, c.failure.empty()) << c.driver;
    EXPECT_TRUE(result.panelOnScreen) << c.driver << ": the window is black on screen";
    EXPECT_TRUE(result.viewOnScreen) << c.driver << ": the view is black on screen";
    EXPECT_EQ(result.labelOnScreen, !c.failure.empty()) << c.driver;
  }
}

// Assistive technology finds the scene as one group named by its workspace, and so it finds the
// stand-in of a view that cannot run, which also says why.
TEST_F(ViewFrames, TheSceneAndItsStandInAreAGroupNamedByTheWorkspace) {
  const QString sentence = "OpenGL 3.3 is required to run the vantorel; this system offers OpenGL 3.1.";
  for (const bool laboratory : {true, false}) {
    if (instrument.labMode.get() != laboratory) instrument.switchWorkspace();
    open();
    const QString name =
        laboratory ? "Three-dimensional material laboratory" : "Three-dimensional optical workbench";
    QWidget standInsPlace;
    new ViewSetupFailure(laboratory, sentence, &standInsPlace);
    const struct {
      const char* what;
      QWidget* place;
      QString description;
    } cases[] = {{"view", viewport, QString()}, {"stand-in", &standInsPlace, sentence}};
    for (const auto& c : cases) {
      QAccessibleInterface* place = QAccessible::queryAccessibleInterface(c.place);
      ASSERT_NE(place, nullptr);
      ASSERT_EQ(place->childCount(), 1) << c.what;
      QAccessibleInterface* scene = place->child(0);
      ASSERT_NE(scene, nullptr) << c.what;
      EXPECT_EQ(scene->role(), QAccessible::Grouping) << c.what;
      EXPECT_EQ(scene->text(QAccessible::Name).toStdString(), name.toStdString()) << c.what;
      EXPECT_EQ(scene->text(QAccessible::Description).toStdString(), c.description.toStdString()) << c.what;
    }
  }
}

TEST_F(ViewFrames, ASelectionOutsideTheStationsShowsNoCalloutAndGrabsNoKnob) {
  ASSERT_TRUE(waitForFrames());
  instrument.labSelected = 99;
  ASSERT_TRUE(waitForFrames(4));
  EXPECT_FALSE(callout()->isVisible());
  instrument.dollyCamera(80.0f); // near enough for the knobs
  ASSERT_LT(instrument.camera().distance, 15.0f);
  press(QPointF(240, 160));
  EXPECT_FALSE(view().gesture());
  release(QPointF(240, 160));
  instrument.switchWorkspace();
  open();
  instrument.selected = -1;
  ASSERT_TRUE(waitForFrames(4));
  EXPECT_FALSE(callout()->isVisible());
}

TEST_F(ViewFrames, TheBenchIsDrawnInTheOpticalWorkspace) {
  instrument.switchWorkspace();
  open();
  ASSERT_TRUE(waitForFrames(20));
  keepShot("optical.png");
  const QImage shot = view().grabFramebuffer();
  EXPECT_NE(shot.pixel(10, 10), shot.pixel(shot.width() / 2, shot.height() / 2));
}

TEST_F(ViewFrames, AHiddenWindowDoesNotAdvanceAndItsFirstFrameBackIsShort) {
  ASSERT_TRUE(waitForFrames());
  window->hide();
  QTest::qWait(50);
  const int64_t hidden = instrument.model().tick;
  QTest::qWait(400);
  EXPECT_EQ(instrument.model().tick, hidden);

  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return instrument.model().tick != hidden; }, 5000));
  // One timer interval is 2 ticks; the whole pause, clamped to 0.1 s, would be 12.
  EXPECT_LE(instrument.model().tick - hidden, 6);
}

TEST_F(ViewFrames, AFrameIsCountedOnceTheGpuHasFinishedItEvenIfNoFrameFollows) {
  ASSERT_TRUE(waitForFrames());
  PresentationCounter* counter = view().presentationCounter();
  ASSERT_NE(counter, nullptr);
  // Hidden, the clock goes on ticking without drawing: the last frame drawn must still be counted.
  window->hide();
  const uint64_t before = counter->read().count;
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter->read().count > before; }, 3000));
}

TEST_F(ViewFrames, HeldFlightKeysFlyAndAnInactiveWindowLetsThemGo) {
  instrument.switchCamera();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const glm::vec3 start = instrument.camera().target;
  const glm::vec3 forward = -instrument.camera().back();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
  QApplication::sendEvent(&view(), &press);
  ASSERT_TRUE(waitForFrames(8));
  EXPECT_GT(glm::dot(instrument.camera().target - start, forward), 0.0f);
  EXPECT_EQ(view().heldKeys().count("w"), 1u);

  QWidget other;
  other.resize(120, 80);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view().heldKeys().empty(); }, 2000));
}

TEST_F(ViewFrames, TheCalloutNamesTheSelectionBesideItAndHidesInFlight) {
  ASSERT_TRUE(waitForFrames());
  ASSERT_NE(callout(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return callout()->isVisible(); }, 2000));
  EXPECT_EQ(callout()->text(), QStringLiteral("Forming press"));
  EXPECT_EQ(callout()->height(), 17);
  keepShot("callout.png");

  instrument.labSelected = 2;
  EXPECT_TRUE(QTest::qWaitFor([&] { return callout()->text() == QStringLiteral("Pneumatic relay"); }, 2000));
  // The label starts or ends at the leader's end, 51 points above the station.
  const QPointF station = onScreen(instrument.lab().positions[2]);
  EXPECT_NEAR(callout()->geometry().center().y(), station.y() - 51.0, 2.0);

  instrument.switchCamera();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !callout()->isVisible(); }, 2000));
  EXPECT_FALSE(view().findChild<ViewOverlay*>()->leader().shown);
}

TEST_F(ViewFrames, AWireFollowsTheCtrlDragAndGoesOnRelease) {
  auto* overlay = view().findChild<ViewOverlay*>();
  ASSERT_NE(overlay, nullptr);
  const QPointF from = onScreen(instrument.lab().positions[1]);
  press(from, Qt::ControlModifier | Qt::ShiftModifier);
  drag(QPointF(40, 40), Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->wire().shown; }, 3000));
  EXPECT_EQ(overlay->wire().to, QPointF(40, 40));
  EXPECT_NEAR(overlay->wire().from.x(), from.x(), 0.5);
  EXPECT_EQ(overlay->wire().color, QColor(255, 149, 0)) << "a negative wire is orange";
  keepShot("wire.png");
  release(QPointF(40, 40), Qt::ControlModifier);
  EXPECT_FALSE(overlay->wire().shown);
}

TEST_F(ViewFrames, ExportWritesA2560WidePictureOrAlertsOnce) {
  QTemporaryDir folder;
  const std::filesystem::path target =
      std::filesystem::path(folder.path().toStdString()) / "Vantorel view.png";
  ASSERT_TRUE(waitForFrames());

  view().exportImage(); // cancelled: nothing rendered, nothing written
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.saveRequests[0].defaultName, "Vantorel view.png");
  EXPECT_EQ(dialogs.saveRequests[0].type.extensions, std::vector<std::string>{"png"});
  EXPECT_FALSE(std::filesystem::exists(target));

  dialogs.saveResult = target;
  link.get()->exportImage(); // as the menu reaches it
  EXPECT_TRUE(dialogs.alerts.empty());
  const QImage picture(QString::fromStdString(target.string()));
  EXPECT_EQ(picture.size(), QSize(2560, 320 * 2560 / 480));
  EXPECT_FALSE(picture.hasAlphaChannel());
  EXPECT_NE(picture.pixel(10, 10), picture.pixel(1280, 853));
  if (const char* shots = std::getenv("VANTOREL_VIEW_SHOTS"))
    picture.save(QString::fromUtf8(shots) + "/export.png");

  // A folder where the file should be: one alert, and the view keeps running.
  dialogs.saveResult = std::filesystem::path(folder.path().toStdString());
  view().exportImage();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].title, "Unable to create the PNG capture.");
  EXPECT_TRUE(waitForFrames());
}

} // namespace
} // namespace vantorel
