#include "app/ApplicationDelegate.hpp"

#include "app/VantorelWindow.hpp"
#include "instrument/Instrument.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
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

} // namespace
} // namespace vantorel
