#include "app/MainMenu.hpp"

#include "instrument/Instrument.hpp"
#include "platform/LinkedViewport.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace vantorel {

namespace {

QKeySequence plain(Qt::Key key) { return QKeySequence(key); }
QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

} // namespace

MainMenu::MainMenu(Instrument& instrument, QMainWindow& window)
    : QObject(&window), instrument(instrument), window(window) {
  QMenuBar* bar = window.menuBar();

  QMenu* application = bar->addMenu(QStringLiteral("Brisquell Vantorel"));
  addStandard(application, QStringLiteral("About Brisquell Vantorel"), {}, [this] {
    QMessageBox::about(&this->window, QStringLiteral("About Brisquell Vantorel"),
                       QStringLiteral("Brisquell Vantorel\n\nAn optical bench and a material laboratory, "
                                      "simulated side by side."));
  });
  application->addSeparator();
  // There is no hiding an application here; the nearest thing is to minimise its window.
  addStandard(application, QStringLiteral("Hide Brisquell Vantorel"), ctrl(Qt::Key_H),
              [this] { this->window.showMinimized(); });
  QAction* quit = addStandard(application, QStringLiteral("Quit Brisquell Vantorel"), ctrl(Qt::Key_Q),
                              [] { QApplication::closeAllWindows(); });
  quit->setMenuRole(QAction::QuitRole);

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  addCommand(file, QStringLiteral("Open Experiment…"), Command::openExperiment, ctrl(Qt::Key_O));
  addCommand(file, QStringLiteral("Save Experiment…"), Command::saveExperiment, ctrl(Qt::Key_S));
  file->addSeparator();
  addCommand(file, QStringLiteral("Export Measurements…"), Command::exportData, ctrl(Qt::Key_E));
  addCommand(file, QStringLiteral("Export View as PNG…"), Command::exportImage,
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  file->addSeparator();
  addStandard(file, QStringLiteral("Close Window"), ctrl(Qt::Key_W), [this] { this->window.close(); });

  QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
  addStandard(edit, QStringLiteral("Select All"), ctrl(Qt::Key_A), [this] { editFocusWidget("selectAll"); });
  addStandard(edit, QStringLiteral("Copy"), ctrl(Qt::Key_C), [this] { editFocusWidget("copy"); });
  addStandard(edit, QStringLiteral("Paste"), ctrl(Qt::Key_V), [this] { editFocusWidget("paste"); });

  QMenu* experiment = bar->addMenu(QStringLiteral("Experiment"));
  struct Row {
    const char* title;
    Command command;
    QKeySequence key;
  };
  const Row transport[] = {
      {"Pause / Run", Command::toggleRun, plain(Qt::Key_Space)},
      {"Single Step", Command::stepOnce, plain(Qt::Key_Period)},
      {"Inject Pulse", Command::pulse, plain(Qt::Key_P)},
      {"Toggle Source", Command::togglePower, {}},
      {"Reset Experiment", Command::restart, plain(Qt::Key_R)},
  };
  for (const Row& row : transport) addCommand(experiment, QString::fromUtf8(row.title), row.command, row.key);
  experiment->addSeparator();
  addCommand(experiment, QStringLiteral("Find Best Cutoff…"), Command::calibrate, {});

  QMenu* view = bar->addMenu(QStringLiteral("View"));
  addCommand(view, QStringLiteral("Switch Laboratory / Optical Bench"), Command::workspace, ctrl(Qt::Key_1));
  addCommand(view, QStringLiteral("Inspect Selected Station"), Command::focus, plain(Qt::Key_F));
  addCommand(view, QStringLiteral("Bench Overview"), Command::home, plain(Qt::Key_H));
  addCommand(view, QStringLiteral("Trace a Pulse"), Command::trace, plain(Qt::Key_G));
  addCommand(view, QStringLiteral("Switch Orbit / Interior"), Command::flight, plain(Qt::Key_I));
  addCommand(view, QStringLiteral("Show Packet Trails"), Command::trails, plain(Qt::Key_T))->setCheckable(true);
  view->addSeparator();
  addStandard(view, QStringLiteral("Enter Full Screen"), plain(Qt::Key_F11), [this] {
    if (this->window.isFullScreen()) {
      this->window.showNormal();
    } else {
      this->window.showFullScreen();
    }
  });

  QMenu* windowMenu = bar->addMenu(QStringLiteral("Window"));
  addStandard(windowMenu, QStringLiteral("Minimize"), ctrl(Qt::Key_M), [this] { this->window.showMinimized(); });

  menuList = {application, file, edit, experiment, view, windowMenu};
  for (QMenu* menu : menuList) connect(menu, &QMenu::aboutToShow, this, &MainMenu::validate);

  subscription = instrument.subscribe([this] { scheduleValidation(); });
  validate();
}

MainMenu::~MainMenu() { instrument.unsubscribe(subscription); }

QAction* MainMenu::addCommand(QMenu* menu, const QString& title, Command command, const QKeySequence& key) {
  QAction* item = menu->addAction(title);
  item->setShortcut(key);
  connect(item, &QAction::triggered, this, [this, command] { perform(command); });
  commands.emplace_back(command, item);
  return item;
}

QAction* MainMenu::addStandard(QMenu* menu, const QString& title, const QKeySequence& key,
                               std::function<void()> handler) {
  QAction* item = menu->addAction(title);
  item->setShortcut(key);
  connect(item, &QAction::triggered, this, std::move(handler));
  return item;
}

QAction* MainMenu::action(Command command) const {
  for (const auto& [c, item] : commands) {
    if (c == command) return item;
  }
  return nullptr;
}

// The edit items act on whatever text control has the keyboard focus, as the platform's would.
void MainMenu::editFocusWidget(const char* slot) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return;
  QMetaObject::invokeMethod(focus, slot);
}

// The Instrument tells its observers before a change: look once the change has happened, and once for
// a burst of changes.
void MainMenu::scheduleValidation() {
  if (validationPending) return;
  validationPending = true;
  QTimer::singleShot(0, this, [this] {
    validationPending = false;
    validate();
  });
}

void MainMenu::validate() {
  const bool lab = instrument.labMode.get();
  action(Command::toggleRun)->setText(instrument.running.get() ? QStringLiteral("Pause") : QStringLiteral("Run"));
  QAction* trails = action(Command::trails);
  trails->setChecked(instrument.trails.get());
  trails->setEnabled(!lab);
  action(Command::trace)->setText(lab ? QStringLiteral("Track Workpiece") : QStringLiteral("Trace a Pulse"));
  action(Command::pulse)->setText(lab ? QStringLiteral("Feed One Set") : QStringLiteral("Inject Pulse"));
  action(Command::togglePower)
      ->setText(lab ? QStringLiteral("Toggle Automatic Feed") : QStringLiteral("Toggle Source"));
  action(Command::calibrate)->setEnabled(!lab);
}

void MainMenu::perform(Command command) {
  const bool lab = instrument.labMode.get();
  switch (command) {
  case Command::openExperiment: instrument.loadExperiment(); break;
  case Command::saveExperiment: instrument.saveExperiment(); break;
  case Command::exportData: instrument.exportRun(); break;
  case Command::exportImage:
    if (LinkedViewport* view = instrument.viewport.get()) view->exportImage();
    break;
  case Command::toggleRun: instrument.toggleRunning(); break;
  case Command::stepOnce: instrument.stepOnce(); break;
  case Command::pulse:
    if (lab) {
      instrument.feedSet();
    } else {
      instrument.pulse();
    }
    break;
  case Command::togglePower:
    // The powerOn setter also copies the new value into the optical model.
    if (lab) {
      instrument.toggleFeeder();
    } else {
      instrument.powerOn = !instrument.powerOn.get();
    }
    break;
  case Command::restart: instrument.reset(); break;
  case Command::calibrate: instrument.calibrate(); break;
  case Command::focus: instrument.focus(); break;
  case Command::home: instrument.home(); break;
  case Command::flight: instrument.switchCamera(); break;
  case Command::workspace: instrument.switchWorkspace(); break;
  case Command::trace:
    if (lab) {
      instrument.followMaterial();
    } else {
      instrument.tracePulse();
    }
    break;
  case Command::trails: instrument.trails = !instrument.trails.get(); break;
  }
  validate();
}

} // namespace vantorel
