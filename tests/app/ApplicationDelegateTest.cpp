#include "app/ApplicationDelegate.hpp"

#include "app/VantorelWindow.hpp"
#include "console/AnchoredPopover.hpp"
#include "instrument/Instrument.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"
#include "tests/viewport/ViewTestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

class ApplicationDelegateTest : public ::testing::Test {
protected:
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  QTemporaryDir folder;

  std::filesystem::path path(const char* name) const {
    return std::filesystem::path(folder.path().toStdString()) / name;
  }
};

TEST_F(ApplicationDelegateTest, OpensTheLaboratoryAndSwapsConsolesWithTheWorkspace) {
  ApplicationDelegate delegate(dialogs, mainQueue);
  delegate.finishLaunching();
  QMainWindow* window = delegate.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Brisquell Vantorel");
  EXPECT_TRUE(window->isVisible());

  auto* root = qobject_cast<VantorelWindow*>(window->centralWidget());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->minimumSize(), QSize(1020, 670));
  QWidget* lab = root->console();
  ASSERT_NE(lab, nullptr);
  EXPECT_STREQ(lab->metaObject()->className(), "vantorel::LabConsole");

  delegate.instrument().switchWorkspace();
  QApplication::processEvents();
  ASSERT_NE(root->console(), nullptr);
  EXPECT_STREQ(root->console()->metaObject()->className(), "vantorel::Console");
  EXPECT_EQ(delegate.window(), window); // the window stays
}

// The visible button a user knows by this text or name.
QAbstractButton* shownButton(QWidget* window, const QString& name) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->isVisible() && (button->text() == name || button->accessibleName() == name)) return button;
  return nullptr;
}

// The popover open over the window, if any.
AnchoredPopover* openPopover(QWidget* window) {
  for (QWidget* widget : window->findChildren<QWidget*>())
    if (auto* popover = dynamic_cast<AnchoredPopover*>(widget); popover != nullptr && popover->isVisible())
      return popover;
  return nullptr;
}

// The card of keys that either console opens leaves the keys to the window: Space and the menu's
// shortcuts do what they do without it, and only Escape, or a press outside, closes it.
TEST_F(ApplicationDelegateTest, KeysAndShortcutsWorkWhileAControlsCardIsOpen) {
  ApplicationDelegate delegate(dialogs, mainQueue);
  delegate.finishLaunching();
  QMainWindow* window = delegate.window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  Instrument& instrument = delegate.instrument();
  // Keys as the window system delivers them: to the window that has the keyboard.
  const auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), static_cast<Qt::Key>(code), modifiers);
    QApplication::processEvents();
  };
  const auto clickThroughTheWindow = [&](QWidget* target) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      window->mapFromGlobal(target->mapToGlobal(target->rect().center())));
    QApplication::processEvents();
  };
  const struct {
    const char* opener;
    bool laboratory;
    const char* elsewhere; // a control outside the card
  } cards[] = {{"Navigation controls", true, "Couplings"}, {"Controls", false, "Inspect"}};
  for (const auto& c : cards) {
    ASSERT_EQ(instrument.labMode.get(), c.laboratory) << c.opener;
    const auto open = [&] {
      QAbstractButton* opener = shownButton(window, c.opener);
      ASSERT_NE(opener, nullptr) << c.opener;
      clickThroughTheWindow(opener);
      ASSERT_NE(openPopover(window), nullptr) << c.opener;
    };
    open();
    EXPECT_TRUE(window->isActiveWindow()) << c.opener;
    EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle()) << c.opener;

    const bool running = instrument.running.get();
    key(Qt::Key_Space);
    EXPECT_NE(instrument.running.get(), running) << c.opener;
    key(Qt::Key_Space);
    EXPECT_EQ(instrument.running.get(), running) << c.opener;
    EXPECT_NE(openPopover(window), nullptr) << c.opener << ": a key closed the card";

    key(Qt::Key_Escape);
    EXPECT_EQ(openPopover(window), nullptr) << c.opener << ": Escape left the card open";

    // A press outside closes the card and reaches what it hit; on the card's own button it only closes.
    open();
    QAbstractButton* elsewhere = shownButton(window, c.elsewhere);
    ASSERT_NE(elsewhere, nullptr) << c.elsewhere;
    QSignalSpy clicked(elsewhere, &QAbstractButton::clicked);
    clickThroughTheWindow(elsewhere);
    EXPECT_EQ(openPopover(window), nullptr) << c.opener;
    EXPECT_EQ(clicked.count(), 1) << c.opener;
    open();
    clickThroughTheWindow(shownButton(window, c.opener));
    EXPECT_EQ(openPopover(window), nullptr) << c.opener << ": its button opened it again";

    // The workspace shortcut, with the card open, switches to the other console and its card.
    open();
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_NE(instrument.labMode.get(), c.laboratory) << c.opener;
    EXPECT_EQ(openPopover(window), nullptr) << c.opener;
  }
  EXPECT_TRUE(instrument.labMode.get());
}

// A small screen's first window is smaller than the minimum content size, which then binds the user's
// resizing: the first resize the window system makes lifts the window to it, and the window manager
// is told of it.
TEST_F(ApplicationDelegateTest, OnASmallScreenTheWindowOpensBelowTheMinimumThatBindsLaterResizing) {
  ApplicationDelegate delegate(dialogs, mainQueue);
  delegate.finishLaunching(QRect(0, 0, 1024, 700));
  QMainWindow* window = delegate.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QWidget* content = window->centralWidget();
  EXPECT_EQ(content->size(), QSize(1020, 650));
  const int menu = window->height() - content->height();

  // The user drags the window's edge (with no window manager here, the display takes the new size).
  window->windowHandle()->resize(1100, 640 + menu);
  EXPECT_TRUE(QTest::qWaitFor([&] { return content->width() == 1100; }, 10000)) << content->width();
  QApplication::processEvents();
  EXPECT_EQ(content->size(), QSize(1100, 670));
  EXPECT_EQ(window->windowHandle()->minimumSize(), QSize(1020, 670 + menu));
}

TEST_F(ApplicationDelegateTest, RestoresTheFirstDocumentOnly) {
  // Two saved experiments that differ in the bench's selected station.
  {
    ApplicationDelegate writer(dialogs, mainQueue);
    writer.instrument().selected = 3;
    dialogs.saveResult = path("first.vantorel");
    writer.instrument().saveExperiment();
    writer.instrument().selected = 5;
    dialogs.saveResult = path("second.vantorel");
    writer.instrument().saveExperiment();
  }
  ApplicationDelegate delegate(dialogs, mainQueue);
  delegate.finishLaunching();
  delegate.openFiles({QString::fromStdString(path("first.vantorel").string()),
                      QString::fromStdString(path("second.vantorel").string())});
  EXPECT_EQ(delegate.instrument().selected.get(), 3);
  EXPECT_TRUE(dialogs.alerts.empty());

  delegate.openFiles({});
  EXPECT_EQ(delegate.instrument().selected.get(), 3);
}

TEST_F(ApplicationDelegateTest, ABrokenDocumentShowsTheOpenAlertAndKeepsTheStartUpState) {
  std::ofstream(path("broken.vantorel")) << "{\"format\": 2, \"model\": ";
  ApplicationDelegate delegate(dialogs, mainQueue);
  delegate.finishLaunching();
  const auto before = delegate.instrument().snapshot();
  delegate.openFiles({QString::fromStdString(path("broken.vantorel").string())});
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].title, "Couldn’t open this experiment");
  EXPECT_TRUE(delegate.instrument().snapshot() == before);
}

// The real program, started as a file manager would start it, stays up until its window is closed.
TEST_F(ApplicationDelegateTest, TheProgramStartsWithAnExperimentOnItsCommandLine) {
  {
    ApplicationDelegate writer(dialogs, mainQueue);
    dialogs.saveResult = path("start.vantorel");
    writer.instrument().saveExperiment();
  }
  QProcess program;
  program.start(QStringLiteral(VANTOREL_EXECUTABLE),
                {QString::fromStdString(path("start.vantorel").string())});
  ASSERT_TRUE(program.waitForStarted(10000));
  EXPECT_FALSE(program.waitForFinished(4000)) << program.readAllStandardError().toStdString();
  program.terminate();
  program.waitForFinished(5000);
}

// The real program on a weaker OpenGL driver, as the screen shows it: where the 3-D view cannot run,
// the window and its consoles still show (not a black window), and so they do where it runs.
TEST_F(ApplicationDelegateTest, TheScreenShowsTheWindowWhateverOpenGLTheSystemOffers) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "the drivers are chosen on X11";
  const struct Case {
    const char* driver;
    QStringList environment;
  } cases[] = {
      {"GLX, 3.1 offered", {"QT_XCB_GL_INTEGRATION=xcb_glx", "MESA_GL_VERSION_OVERRIDE=3.1"}},
      {"EGL, 3.1 offered", {"QT_XCB_GL_INTEGRATION=xcb_egl", "MESA_GL_VERSION_OVERRIDE=3.1"}},
      {"GLX", {"QT_XCB_GL_INTEGRATION=xcb_glx"}},
  };
  // The share of the screen that is light: the consoles' panels, the menu bar, a lit scene.
  const auto light = [] {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int64_t found = 0;
    for (int y = 0; y < screen.height(); y += 2)
      for (int x = 0; x < screen.width(); x += 2)
        if (qGray(screen.pixel(x, y)) > 200) ++found;
    return static_cast<double>(found) * 4.0 / (static_cast<double>(screen.width()) * screen.height());
  };
  for (const Case& c : cases) {
    QProcess program;
    program.setProcessEnvironment(testing::driverEnvironment(c.environment));
    program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << c.driver;
    // Nothing else is on the display while this runs; the window covers most of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return light() > 0.15; }, 15000))
        << c.driver << ": " << light() << " of the screen is light";
    if (const char* folder = std::getenv("VANTOREL_VIEW_SHOTS"))
      QGuiApplication::primaryScreen()->grabWindow(0).save(
          QStringLiteral("%1/program-%2.png").arg(QString::fromUtf8(folder)).arg(&c - cases));
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000)) << c.driver;
  }
}

} // namespace
} // namespace vantorel
