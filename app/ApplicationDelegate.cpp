#include "app/ApplicationDelegate.hpp"

#include "app/MainMenu.hpp"
#include "app/VantorelWindow.hpp"
#include "app/WindowGeometry.hpp"
#include "instrument/Instrument.hpp"
#include "platform/qt/QtDialogs.hpp"
#include "platform/qt/QtMainQueue.hpp"

#include <QEvent>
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
  std::optional<QRect> area;
  if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  finishLaunching(area);
}

void ApplicationDelegate::finishLaunching(std::optional<QRect> availableArea) {
  mainWindow = std::make_unique<QMainWindow>();
  QMainWindow& window = *mainWindow;
  mainMenu = new MainMenu(*instrumentObject, window);

  window.setWindowTitle(QStringLiteral("Brisquell Vantorel"));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0.953f, 0.947f, 0.927f));
  window.setPalette(palette);
  window.setAutoFillBackground(true);

  auto* root = new VantorelWindow(*instrumentObject, &window);
  window.setCentralWidget(root);

  std::optional<QSize> available;
  if (availableArea) available = availableArea->size();
  const QSize content = initialContentSize(available);
  // Qt lifts a window to its minimum at once, so a first size below the minimum (a small screen) holds
  // only while the minimum waits for the user's first resize.
  root->setMinimumSize(minimumContentSize.boundedTo(content));
  if (root->minimumSize() != minimumContentSize) {
    pendingMinimum = true;
    window.installEventFilter(this);
  }
  window.resize(content.width(), content.height() + window.menuBar()->sizeHint().height());
  if (availableArea) window.move(availableArea->center() - window.rect().center());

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

bool ApplicationDelegate::eventFilter(QObject* watched, QEvent* event) {
  // A resize the window system makes: the user's (or the window manager's), not the program's own.
  if (pendingMinimum && watched == mainWindow.get() && event->type() == QEvent::Resize &&
      event->spontaneous()) {
    pendingMinimum = false;
    mainWindow->removeEventFilter(this);
    mainWindow->centralWidget()->setMinimumSize(minimumContentSize);
  }
  return QObject::eventFilter(watched, event);
}

void ApplicationDelegate::openFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  instrumentObject->restore(std::filesystem::path(paths.front().toStdString()));
}

} // namespace vantorel
