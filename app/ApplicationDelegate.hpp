#pragma once

#include "platform/ViewportLink.hpp"

#include <QObject>
#include <QStringList>

#include <memory>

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

  // The menu, then the window: sized from the screen, centred, shown and activated.
  void finishLaunching();
  // Restores the first path only; the Instrument reports its own failures.
  void openFiles(const QStringList& paths);

  Instrument& instrument() const { return *instrumentObject; }
  QMainWindow* window() const { return mainWindow.get(); }
  MainMenu* menu() const { return mainMenu; }

private:
  std::unique_ptr<QtDialogs> qtDialogs;
  std::unique_ptr<QtMainQueue> qtMainQueue;
  ViewportLink viewportLink;
  std::unique_ptr<Instrument> instrumentObject;
  std::unique_ptr<QMainWindow> mainWindow;
  MainMenu* mainMenu = nullptr;
};

} // namespace vantorel
