#pragma once

#include "platform/ViewportLink.hpp"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <memory>
#include <optional>

class QMainWindow;

namespace vantorel {

class Dialogs;
class Instrument;
class MainMenu;
class MainQueue;
class QtDialogs;
class QtMainQueue;
class VantorelWindow;

// Owns the one Instrument for the whole run, builds the menu and the window, and opens the
// experiments that the desktop hands over on the command line.
class ApplicationDelegate : public QObject {
  Q_OBJECT
public:
  // Makes the Instrument, warm-up included, before any window exists.
  ApplicationDelegate();
  // The same with other platform services (tests pass fakes).
  ApplicationDelegate(Dialogs& dialogs, MainQueue& mainQueue);
  ~ApplicationDelegate() override;

  // The menu, then the window: sized from the main screen's available area, centred on it, shown and
  // activated.
  void finishLaunching();
  // The same for a screen of that available area (none: no screen).
  void finishLaunching(std::optional<QRect> availableArea);
  // Restores the first path only; the Instrument reports its own failures.
  void openFiles(const QStringList& paths);

  Instrument& instrument() const { return *instrumentObject; }
  QMainWindow* window() const { return mainWindow.get(); }
  MainMenu* menu() const { return mainMenu; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::unique_ptr<QtDialogs> qtDialogs;
  std::unique_ptr<QtMainQueue> qtMainQueue;
  ViewportLink viewportLink;
  std::unique_ptr<Instrument> instrumentObject;
  std::unique_ptr<QMainWindow> mainWindow;
  MainMenu* mainMenu = nullptr;
  // The window opened below its minimum content size, which waits for the first resize.
  bool pendingMinimum = false;
};

} // namespace vantorel
