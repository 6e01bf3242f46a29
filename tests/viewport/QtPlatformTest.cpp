#include "platform/qt/QtDialogs.hpp"
#include "platform/qt/QtMainQueue.hpp"
#include "tests/platform/AtomicFileSupport.hpp"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>

namespace vantorel {
namespace {

// Answers the next modal dialog once it is up; the poll is gone once it has answered.
QPointer<QTimer> whenModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      poll->stop();
      poll->deleteLater();
      answer(modal);
    }
  });
  poll->start(10);
  return poll;
}

// Points the shared MIME database at other folders while it lives; the database looks at them again
// within seconds, which the test waits for.
class MimeFolders {
public:
  explicit MimeFolders(const QByteArray& folders)
      : had(qEnvironmentVariableIsSet("XDG_DATA_DIRS")), old(qgetenv("XDG_DATA_DIRS")) {
    qputenv("XDG_DATA_DIRS", folders);
  }
  ~MimeFolders() {
    if (had)
      qputenv("XDG_DATA_DIRS", old);
    else
      qunsetenv("XDG_DATA_DIRS");
  }
  MimeFolders(const MimeFolders&) = delete;
  MimeFolders& operator=(const MimeFolders&) = delete;

private:
  bool had;
  QByteArray old;
};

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

// Each panel saves one type: a name typed with another extension gets the type's own after it, as
// desktop programs do; the type's own, in any case, is kept.
TEST(QtDialogs, SavePanelGivesATypedNameThePanelsExtension) {
  const FileType experiment{"Vantorel experiment", {"vantorel"}};
  const FileType measurements{"Comma-separated values", {"csv"}};
  const FileType picture{"PNG image", {"png"}};
  const struct Case {
    const FileType& type;
    const char* typed;
    const char* saved;
  } cases[] = {
      {experiment, "run.jpg", "run.jpg.vantorel"},
      {experiment, "run", "run.vantorel"},
      {experiment, "Run.VANTOREL", "Run.VANTOREL"},
      {experiment, "run.vantorel.bak", "run.vantorel.bak.vantorel"},
      {measurements, "data.txt", "data.txt.csv"},
      {measurements, "data.Csv", "data.Csv"},
      {picture, "shot.jpg", "shot.jpg.png"},
      {picture, "shot.png", "shot.png"},
  };
  QTemporaryDir folder;
  QtDialogs dialogs;
  // The name field of a save panel opened on the temporary folder.
  const auto nameField = [&folder](QWidget* modal) -> QLineEdit* {
    auto* panel = qobject_cast<QFileDialog*>(modal);
    if (panel == nullptr) return nullptr;
    panel->setDirectory(folder.path());
    return panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  };
  for (const Case& c : cases) {
    whenModal([&](QWidget* modal) {
      QLineEdit* name = nameField(modal);
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromUtf8(c.typed));
      QTest::keyClick(name, Qt::Key_Return);
    });
    const auto chosen = dialogs.chooseSaveLocation("proposed", c.type);
    ASSERT_TRUE(chosen) << c.typed;
    EXPECT_EQ(chosen->filename(), c.saved) << c.typed;
    EXPECT_EQ(chosen->parent_path(), std::filesystem::path(folder.path().toStdString())) << c.typed;
  }

  // The name with the extension added is the one asked about when it is taken already.
  QFile taken(folder.filePath(QStringLiteral("run.jpg.vantorel")));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.close();
  QString question;
  QPointer<QTimer> answerQuestion;
  whenModal([&](QWidget* modal) {
    QLineEdit* name = nameField(modal);
    ASSERT_NE(name, nullptr);
    auto* panel = qobject_cast<QFileDialog*>(modal);
    name->setText(QStringLiteral("run.jpg"));
    answerQuestion = whenModal([&question, panel](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      if (message == nullptr) return;
      question = message->text();
      message->button(QMessageBox::No)->click();
      // Declining the replacement leaves the panel open: cancel it.
      QTimer::singleShot(0, panel, [panel] { panel->reject(); });
    });
    QTest::keyClick(name, Qt::Key_Return);
  });
  EXPECT_FALSE(dialogs.chooseSaveLocation("proposed", experiment));
  delete answerQuestion.data(); // not answered: no question came
  EXPECT_TRUE(question.contains(QStringLiteral("run.jpg.vantorel"))) << question.toStdString();
}

TEST(QtDialogs, APanelNeverWaitsOnAFileAnotherProgramHoldsALeaseOn) {
  QTemporaryDir folder;
  const QString served = folder.filePath(QStringLiteral("served.vantorel"));
  QFile file(served);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{}");
  file.close();
  // Another program holds a write lease on it and does not give it back when asked, as a file server
  // may: whatever opens the file waits for it for as long as the system lets a lease be kept.
  const testing::LeaseHolder lease(served.toStdString(), F_WRLCK, testing::LeaseHolder::Answer::keeps);
  if (!lease.held) GTEST_SKIP() << "this filesystem keeps no leases";

  QtDialogs dialogs;
  const FileType experiment{"Vantorel experiment", {"vantorel"}};
  for (const bool saving : {false, true}) {
    qint64 typing = -1;
    whenModal([&](QWidget* modal) {
      auto* panel = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(panel, nullptr);
      panel->setDirectory(folder.path());
      auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->clear();
      // A key at a time, as a user types it: the panel completes the name after each.
      QElapsedTimer clock;
      clock.start();
      QTest::keyClicks(name, QStringLiteral("served.vantorel"));
      typing = clock.elapsed();
      if (saving)
        panel->reject(); // pressing Return would ask about replacing the file
      else
        QTest::keyClick(name, Qt::Key_Return);
    });
    QElapsedTimer clock;
    clock.start();
    const std::optional<std::filesystem::path> chosen =
        saving ? dialogs.chooseSaveLocation("proposed", experiment) : dialogs.chooseFileToOpen({experiment});
    EXPECT_GE(typing, 0) << (saving ? "save" : "open");
    EXPECT_LT(typing, 3000) << (saving ? "save" : "open");
    EXPECT_LT(clock.elapsed(), 10000) << (saving ? "save" : "open");
    if (!saving) {
      ASSERT_TRUE(chosen);
      EXPECT_EQ(chosen->filename(), "served.vantorel");
    }
  }
}

// Run from its build, the program's own type is in no MIME database, which calls its files of unknown
// type: the panel names them by its own type instead. Where the type is installed, its name stands.
TEST(QtDialogs, APanelNamesAFileTheDatabaseDoesNotKnowByThePanelsTypeOfItsExtension) {
  const FileType experiment{"Vantorel experiment", {"vantorel"}};
  const struct Case {
    bool installed;
    const char* file;
    const char* kind; // null: not the panel's type
  } cases[] = {
      {false, "run.vantorel", "Vantorel experiment"},
      {false, "Run.VANTOREL", "Vantorel experiment"},
      {false, "run.vantorel.bak", nullptr},
      {true, "run.vantorel", "Brisquell Vantorel experiment"},
  };
  QTemporaryDir files;
  for (const Case& c : cases) {
    QFile file(files.filePath(QString::fromUtf8(c.file)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
  }
  // The system's own types, as the database reads them wherever the program runs.
  const QString shared = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("mime/packages/freedesktop.org.xml"));
  QtDialogs dialogs;
  for (const bool installed : {false, true}) {
    // The system's types and, installed, the program's as its package installs it.
    QTemporaryDir data;
    const QString packages = data.filePath(QStringLiteral("mime/packages"));
    ASSERT_TRUE(QDir().mkpath(packages));
    if (!shared.isEmpty()) {
      ASSERT_TRUE(QFile::link(shared, packages + QStringLiteral("/freedesktop.org.xml")));
    }
    if (installed) {
      ASSERT_TRUE(
          QFile::copy(QStringLiteral(VANTOREL_MIME_TYPES), packages + QStringLiteral("/vantorel.xml")));
    }
    const MimeFolders folders(QFile::encodeName(data.path()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-vantorel")).isValid() ==
                 installed;
        },
        30000))
        << installed;

    std::vector<std::pair<const Case*, QString>> told;
    whenModal([&](QWidget* modal) {
      auto* panel = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(panel, nullptr);
      panel->setDirectory(files.path());
      // What the panel's list says of each file.
      if (const QAbstractFileIconProvider* icons = panel->iconProvider()) {
        for (const Case& c : cases)
          if (c.installed == installed)
            told.emplace_back(&c, icons->type(QFileInfo(files.filePath(QString::fromUtf8(c.file)))));
      }
      panel->reject();
    });
    EXPECT_FALSE(dialogs.chooseFileToOpen({experiment}));
    EXPECT_EQ(told.size(), installed ? 1u : 3u);
    for (const auto& [c, kind] : told) {
      if (c->kind != nullptr)
        EXPECT_EQ(kind.toStdString(), c->kind) << c->file << (installed ? ", installed" : "");
      else
        EXPECT_NE(kind.toStdString(), experiment.name) << c->file;
    }
  }
}

} // namespace
} // namespace vantorel
