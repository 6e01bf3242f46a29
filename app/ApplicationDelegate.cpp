#include "app/ApplicationDelegate.hpp"

#include "app/MainMenu.hpp"
#include "app/VantorelWindow.hpp"
#include "app/WindowGeometry.hpp"
#include "instrument/Instrument.hpp"
#include "platform/qt/QtDialogs.hpp"
#include "platform/qt/QtMainQueue.hpp"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <filesystem>

namespace vantorel {

ApplicationDelegate::ApplicationDelegate()
    : qtDialogs(std::make_unique<QtDialogs>()), qtMainQueue(std::make_unique<QtMainQueue>()),
      instrumentObject(std::make_unique<Instrument>(InstrumentServices{*qtDialogs, *qtMainQueue, viewportLink})) {}

ApplicationDelegate::ApplicationDelegate(Dialogs& dialogs, MainQueue& mainQueue)
    : instrumentObject(std::make_unique<Instrument>(InstrumentServices{dialogs, mainQueue, viewportLink})) {}

ApplicationDelegate::~ApplicationDelegate() = default;

void ApplicationDelegate::finishLaunching() {
  mainWindow = std::make_unique<QMainWindow>();
  QMainWindow& window = *mainWindow;
  mainMenu = new MainMenu(*instrumentObject, window);

  window.setWindowTitle(QStringLiteral("Brisquell Vantorel"));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.953f, 0.947f, 0.927f));
  window.setPalette(palette);
  window.setAutoFillBackground(true);

  auto* root = new VantorelWindow(*instrumentObject, &window);
  root->setMinimumSize(minimumContentSize);
  window.setCentralWidget(root);

  std::optional<QSize> available;
  if (QScreen* screen = QGuiApplication::primaryScreen()) available = screen->availableGeometry().size();
  const QSize content = initialContentSize(available);
  window.resize(content.width(), content.height() + window.menuBar()->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - window.rect().center());
  }

  window.show();
  window.raise();
  window.activateWindow();

  // Once the view tree is built, the 3-D view takes the keyboard so its keys work at once.
  QTimer::singleShot(0, &window, [this] {
    if (LinkedViewport* view = instrumentObject->viewport.get()) {
      view->makeFirstResponder();
    } else {
      mainWindow->setFocus();
    }
  });
}

void ApplicationDelegate::openFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  instrumentObject->restore(std::filesystem::path(paths.front().toStdString()));
}

} // namespace vantorel
