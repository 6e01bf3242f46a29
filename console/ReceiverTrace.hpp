#pragma once

#include "console/FluxHistory.hpp"

#include <QPainterPath>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;

namespace vantorel {

class Instrument;

// The strip under the optical transport that plots the receivers' storing rates over the last `window`
// ticks. Its history starts afresh, rebaselined on the current readings, each time it comes on screen.
class ReceiverTrace : public QWidget {
  Q_OBJECT
public:
  ReceiverTrace(const Instrument& instrument, int64_t window, QWidget* parent = nullptr);

  // Re-reads the published readings: samples when the tick changed, then redraws.
  void refresh();
  const FluxHistory& history() const { return flux; }
  // The latest rates as "amber / cyan", 0 / 0 without samples.
  QString readoutText() const;

  // One receiver's staircase on a canvas of the given size, skipping samples before start.
  static QPainterPath staircase(const std::vector<FluxSample>& samples, bool amber, int64_t start,
                                int64_t window, double scale, QSizeF size);

protected:
  void showEvent(QShowEvent* event) override;

private:
  friend class FluxCanvas;

  void paintCanvas(QPainter& painter, QSizeF size) const;

  const Instrument& instrument;
  int64_t window;
  FluxHistory flux;
  std::optional<int64_t> observedTick; // the tick the sampler last ran with
  QWidget* canvas = nullptr;
  QLabel* readout = nullptr;
};

} // namespace vantorel
