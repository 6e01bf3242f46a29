#include "platform/qt/QtDialogs.hpp"
#include "platform/qt/QtMainQueue.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Answers the next modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      poll->stop();
      poll->deleteLater();
      answer(modal);
    }
  });
  poll->start(10);
}

TEST(QtMainQueue, RunsTasksFromAnyThreadOnTheMainThreadInOrder) {
  QtMainQueue queue;
  std::vector<int> order;
  std::vector<bool> onMain;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      queue.post([&, i] {
        order.push_back(i);
        onMain.push_back(std::this_thread::get_id() == mainThread);
      });
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "posted work waits for the event loop";
  QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t{3}, 5000);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST(QtDialogs, AnAlertAnswersWithTheIndexOfTheButtonChosen) {
  QtDialogs dialogs;
  for (std::size_t chosen : {0u, 1u, 2u}) {
    QString shownText;
    whenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      shownText = box->text() + "|" + box->informativeText();
      const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
      for (QAbstractButton* button : buttons)
        if (button->text() == QStringLiteral("B%1").arg(chosen)) button->click();
    });
    EXPECT_EQ(dialogs.alert("Title", "Details", {"B0", "B1", "B2"}), chosen);
    EXPECT_EQ(shownText, "Title|Details");
  }
  // Escape dismisses: the last button.
  whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_EQ(dialogs.alert("Title", "Details", {"Keep", "Discard"}), 1u);
}

TEST(QtDialogs, WithAnActiveWindowTheAlertIsASheetOnIt) {
  QWidget window;
  window.resize(200, 120);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QtDialogs dialogs;
  QWidget* parent = nullptr;
  Qt::WindowModality modality = Qt::NonModal;
  whenModal([&](QWidget* modal) {
    parent = modal->parentWidget();
    modality = modal->windowModality();
    QTest::keyClick(modal, Qt::Key_Return);
  });
  EXPECT_EQ(dialogs.alert("Couldn’t export measurements", "No space left", {"OK"}), 0u);
  EXPECT_EQ(parent, &window);
  EXPECT_EQ(modality, Qt::WindowModal);
}

TEST(QtDialogs, SavePanelProposesTheNameAndAddsTheTypesExtension) {
  QTemporaryDir folder;
  QtDialogs dialogs;
  QString proposed;
  QStringList filters;
  whenModal([&](QWidget* modal) {
    auto* panel = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(panel, nullptr);
    filters = panel->nameFilters();
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    proposed = name->text();
    panel->setDirectory(folder.path());
    name->setText(QStringLiteral("capture"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  const auto chosen = dialogs.chooseSaveLocation("Vantorel view.png", FileType{"PNG image", {"png"}});
  EXPECT_EQ(proposed, "Vantorel view.png");
  EXPECT_EQ(filters, QStringList{"PNG image (*.png)"});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->filename(), "capture.png");

  whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(dialogs.chooseSaveLocation("Vantorel view.png", FileType{"PNG image", {"png"}}));
}

} // namespace
} // namespace vantorel
