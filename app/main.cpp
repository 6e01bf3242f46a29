#include "app/ApplicationDelegate.hpp"
#include "app/ProgramIcon.hpp"
#include "render/HeapTrim.hpp"
#include "viewport/Viewport.hpp"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTimer>

int main(int argc, char* argv[]) {
  vantorel::HeapTrim::keepHeapTop();
  // Before the application exists, so the window's own composition never waits for vertical sync either.
  QSurfaceFormat::setDefaultFormat(vantorel::InstrumentView::surfaceFormat());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brisquell Vantorel"));
  QApplication::setDesktopFileName(QStringLiteral("vantorel"));
  QApplication::setWindowIcon(vantorel::programIcon());
  QApplication::setQuitOnLastWindowClosed(true);

  vantorel::ApplicationDelegate delegate;
  delegate.finishLaunching();

  // Experiments handed over by the desktop arrive as paths; open them once the window is up, so a
  // failure's alert has a window to sit on.
  const QStringList paths = QApplication::arguments().mid(1);
  QTimer::singleShot(0, &delegate, [&delegate, paths] { delegate.openFiles(paths); });

  return application.exec();
}
