#include "instrument/Instrument.hpp"
#include "platform/PresentationCounter.hpp"
#include "platform/ViewportLink.hpp"
#include "platform/testing/FakeDialogs.hpp"
#include "platform/testing/FakeMainQueue.hpp"
#include "viewport/Viewport.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The part of a picture of the screen that a widget covers.
QImage onScreen(const QImage& screen, const QWidget& widget) {
  return screen.copy(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

// The share of a picture's pixels that pass a test.
template <typename Test> double share(const QImage& picture, Test test) {
  int64_t found = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (test(QColor(picture.pixel(x, y)))) ++found;
  return picture.isNull()
             ? 0.0
             : static_cast<double>(found) / (static_cast<double>(picture.width()) * picture.height());
}

} // namespace

// Shows one 3-D view in a window beside a plain panel, as the program shows it beside its consoles,
// and prints what became of it: the sentence of its set-up failure (empty when there is none), whether
// that is shown, whether the view's clock steps the simulation, and what the screen itself shows of
// the panel, the view and the failure's label (the window may paint one thing and the screen show
// another where Qt composes the window through OpenGL). The tests start it with the environment of a
// weaker OpenGL driver, which a process can only choose before its first window.
int main(int argc, char** argv) {
  using namespace vantorel;
  // Nothing a test starts may reach the user's settings.
  QStandardPaths::setTestModeEnabled(true);
  QSurfaceFormat::setDefaultFormat(InstrumentView::surfaceFormat());
  QApplication application(argc, argv);
  fakes::FakeDialogs dialogs;
  fakes::FakeMainQueue mainQueue;
  ViewportLink link;
  Instrument instrument{InstrumentServices{dialogs, mainQueue, link}};
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* viewport = new VantorelViewport(instrument);
  layout->addWidget(viewport, 1);
  const QColor panelColor(232, 228, 216);
  auto* panel = new QLabel(QStringLiteral("Panel"));
  panel->setFixedWidth(120);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, panelColor);
  palette.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(palette);
  layout->addWidget(panel);
  window.resize(480, 240);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 2;
  const int64_t start = instrument.model().tick;

  // What the screen shows: the root window's picture is what the display shows, and nothing else is on
  // it while the test runs.
  const auto nearPanel = [&](const QColor& c) {
    return std::abs(c.red() - panelColor.red()) + std::abs(c.green() - panelColor.green()) +
               std::abs(c.blue() - panelColor.blue()) <=
           24;
  };
  const auto lit = [](const QColor& c) { return qGray(c.rgb()) > 24; };
  const auto white = [](const QColor& c) { return qGray(c.rgb()) > 200; };
  const QLabel* label = nullptr;
  QImage screen;
  bool panelShown = false;
  bool viewShown = false;
  bool labelShown = false;
  const auto look = [&] {
    label = viewport->findChild<QLabel*>(QStringLiteral("setupFailure"));
    screen = window.screen()->grabWindow(0).toImage();
    // Mostly its own colour (the rest is its text); any light at all in the view; the label's white text.
    panelShown = share(onScreen(screen, *panel), nearPanel) > 0.8;
    viewShown = share(onScreen(screen, *viewport), lit) > 0.0;
    labelShown = label != nullptr && share(onScreen(screen, *label), white) > 0.01;
  };
  // Done once the screen shows the view's first frame from a running clock, or the failure's label; a
  // slow machine takes longer, and the deadline only ends a run that would never get there.
  const auto presented = [&] {
    InstrumentView* view = viewport->view();
    PresentationCounter* counter = view != nullptr ? view->presentationCounter() : nullptr;
    return counter != nullptr && counter->read().count > 0 && instrument.model().tick > start;
  };
  const bool settled = QTest::qWaitFor(
      [&] {
        look();
        return panelShown &&
               ((label != nullptr && label->isVisible() && labelShown) || (presented() && viewShown));
      },
      30000);
  if (!settled) std::fprintf(stderr, "the screen did not settle in 30 s\n");
  std::printf("failure: %s\n", label != nullptr ? label->text().toUtf8().constData() : "");
  std::printf("shown: %d\n", label != nullptr && label->isVisible() ? 1 : 0);
  std::printf("steps: %d\n", instrument.model().tick > start ? 1 : 0);
  std::printf("screen panel: %d\n", panelShown ? 1 : 0);
  std::printf("screen view: %d\n", viewShown ? 1 : 0);
  std::printf("screen label: %d\n", labelShown ? 1 : 0);
  // What the user sees, for a person to look at.
  if (argc > 1)
    screen.copy(QRect(window.mapToGlobal(QPoint(0, 0)), window.size())).save(QString::fromLocal8Bit(argv[1]));
  return 0;
}
