/*
 * Draws the receiver flux strip: a legend, a canvas with amber and cyan throughput as step lines,
 * and a readout of the latest rates. FluxCanvas only forwards painting to
 * ReceiverTrace::paintCanvas, which reads the FluxHistory that refresh fills. refresh adds at most
 * one sample per simulation tick, and a show that is not spontaneous clears and rebaselines the
 * history from the current readings, so the strip starts afresh each time the trace comes on
 * screen.
 */
#include "console/ReceiverTrace.hpp"

#include "console/ConsoleColor.hpp"
#include "console/ConsoleFont.hpp"
#include "console/ConsoleLabel.hpp"
#include "console/Enamel.hpp"
#include "console/SectionCaption.hpp"
#include "console/Swatch.hpp"
#include "instrument/Instrument.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantorel {

class FluxCanvas final : public QWidget {
public:
  explicit FluxCanvas(const ReceiverTrace& trace) : trace(trace) {
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse events pass through the canvas to the trace behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    trace.paintCanvas(painter, QSizeF(size()));
  }

private:
  const ReceiverTrace& trace;
};

namespace {

QWidget* legendKey(const QString& title, const QColor& colour) {
  auto* key = new QWidget;
  auto* row = new QHBoxLayout(key);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new Swatch(colour, QSize(8, 2)), 0, Qt::AlignVCenter);
  row->addWidget(consoleLabel(title, ConsoleFont::system(10), Enamel::secondary()), 0, Qt::AlignVCenter);
  return key;
}

} // namespace

ReceiverTrace::ReceiverTrace(const Instrument& instrument, int64_t window, QWidget* parent)
    : QWidget(parent), instrument(instrument), window(window) {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Enamel::base());
  setPalette(colours);
  setToolTip("Amber and cyan receiver throughput over ten simulated seconds. Rates share a vertical scale.");

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 0, 20, 0);
  row->setSpacing(16);

  auto* legendColumn = new QWidget;
  auto* legend = new QVBoxLayout(legendColumn);
  legend->setContentsMargins(0, 0, 0, 0);
  legend->setSpacing(7);
  legend->addWidget(new SectionCaption("Receiver flux"));
  auto* keys = new QHBoxLayout;
  keys->setSpacing(12);
  keys->addWidget(legendKey("Amber", Enamel::gold()));
  keys->addWidget(legendKey("Cyan", Enamel::cyan()));
  keys->addStretch(1);
  legend->addLayout(keys);
  row->addWidget(legendColumn, 0, Qt::AlignVCenter);

  canvas = new FluxCanvas(*this);
  row->addWidget(canvas, 1, Qt::AlignVCenter);

  auto* readoutBox = new QWidget;
  auto* readoutColumn = new QVBoxLayout(readoutBox);
  readoutColumn->setContentsMargins(0, 0, 0, 0);
  readoutColumn->setSpacing(6);
  readout = consoleLabel("0 / 0", ConsoleFont::monospaced(12, QFont::Medium), Enamel::ink());
  readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  readout->setMinimumWidth(78);
  auto* unit = consoleLabel("quanta / s", ConsoleFont::monospaced(10), Enamel::dim());
  unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  unit->setMinimumWidth(78);
  readoutColumn->addWidget(readout);
  readoutColumn->addWidget(unit);
  row->addWidget(readoutBox, 0, Qt::AlignVCenter);
}

void ReceiverTrace::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Coming on screen starts a fresh history from the current readings; a window restored after being
  // minimised shows the strip it had.
  if (event->spontaneous()) return;
  flux = FluxHistory{};
  flux.rebaseline(instrument.stats.get());
  observedTick = instrument.stats.get().tick;
  refresh();
}

void ReceiverTrace::refresh() {
  const Readings& stats = instrument.stats.get();
  // Only a new tick adds a sample, so several refreshes within one tick do not repeat a point.
  if (observedTick != stats.tick) {
    observedTick = stats.tick;
    flux.sample(stats, window);
  }
  const QString text = readoutText();
  setLabelText(readout, text);
  setAccessibleName("Receiver flux, amber / cyan " + text + " quanta / s");
  canvas->update();
}

QString ReceiverTrace::readoutText() const {
  if (flux.samples().empty()) return "0 / 0";
  const FluxSample& latest = flux.samples().back();
  // Rates are rounded to the nearest whole number with halves away from zero: 2.5 amber and 0.4
  // cyan read "3 / 0".
  return QString::asprintf("%lld / %lld", static_cast<long long>(std::llround(latest.amber)),
                           static_cast<long long>(std::llround(latest.cyan)));
}

QPainterPath ReceiverTrace::staircase(const std::vector<FluxSample>& samples, bool amber, int64_t start,
                                      int64_t window, double scale, QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  QPainterPath path;
  bool first = true;
  double previousY = 0;
  for (const FluxSample& s : samples) {
    // Samples older than the window's start are skipped, so the first kept sample begins the path.
    if (s.tick < start) continue;
    // x is the sample's place in the window: with width 300 and window 600, a sample 300 ticks
    // after start lands at 150.
    const double x = w * static_cast<double>(s.tick - start) / static_cast<double>(window);
    // Zero sits 2 pt above the bottom and a value equal to scale sits 3 pt below the top; at the
    // canvas's fixed height of 34 that is y 32 and y 3.
    const double y = (h - 2) - (h - 5) * (amber ? s.amber : s.cyan) / scale;
    if (first) {
      path.moveTo(x, y);
      first = false;
    } else {
      // Each later sample first runs level at the previous value to its own x, then steps up or
      // down, so every value holds until the next sample.
      path.lineTo(x, previousY);
      path.lineTo(x, y);
    }
    previousY = y;
  }
  return path;
}

void ReceiverTrace::paintCanvas(QPainter& painter, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  painter.setRenderHint(QPainter::Antialiasing);

  QPainterPath grid;
  // Three horizontal rules at top, middle and bottom; at height 34 they sit at 1, 17 and 33.
  for (const double y : {1.0, 1 + (h - 2) / 2, h - 1}) {
    grid.moveTo(0, y);
    grid.lineTo(w, y);
  }
  // Six vertical rules split the width into five equal spans.
  for (int k = 0; k <= 5; ++k) {
    grid.moveTo(k * w / 5, 0);
    grid.lineTo(k * w / 5, h);
  }
  painter.strokePath(grid, QPen(faded(Enamel::edge(), 0.68), 0.5));

  // The window ends at the current tick and starts no earlier than tick 0.
  const int64_t start = std::max<int64_t>(instrument.stats.get().tick - window, 0);
  // Both lines use one scale, so amber and cyan are drawn against the same vertical axis.
  const double scale = flux.scale();
  painter.strokePath(staircase(flux.samples(), true, start, window, scale, size),
                     QPen(faded(Enamel::gold(), 0.83), 1.3));
  painter.strokePath(staircase(flux.samples(), false, start, window, scale, size),
                     QPen(faded(Enamel::cyan(), 0.83), 1.3));
}

} // namespace vantorel
