#pragma once

#include <QAbstractButton>
#include <cstdint>

namespace vantorel {

class CircuitGlyph;

// One circuit mode's button in the optical console: the mode's schematic over its name on a rounded
// plate, gold while its mode is the current circuit.
class CircuitButton : public QAbstractButton {
  Q_OBJECT
public:
  CircuitButton(int64_t mode, const QString& name, QWidget* parent = nullptr);

  void setActive(bool active);
  bool isActive() const { return active; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int64_t mode;
  bool active = false;
};

} // namespace vantorel
