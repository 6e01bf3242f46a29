#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <array>

namespace vantorel {

// The line layers over the 3-D view: the callout's leader and the dashed link wire. Positions are in
// Qt's widget coordinates; the overlay lets every mouse event through to the view below it.
class ViewOverlay final : public QWidget {
  Q_OBJECT
public:
  explicit ViewOverlay(QWidget* parent);

  struct Leader {
    bool shown = false;
    std::array<QPointF, 3> points; // from beside the point, up and out, then level to the label
  };
  struct Wire {
    bool shown = false;
    QPointF from;
    QPointF to;
    QColor color;
  };

  // Repaints only when something changed.
  void setLeader(const Leader& leader);
  void setWire(const Wire& wire);
  void hideWire();

  const Leader& leader() const { return currentLeader; }
  const Wire& wire() const { return currentWire; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Leader currentLeader;
  Wire currentWire;
};

} // namespace vantorel
