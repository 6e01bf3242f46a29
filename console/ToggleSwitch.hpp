#pragma once

#include <QAbstractButton>
#include <QColor>

namespace vantorel {

// A small on/off switch: a capsule track, tinted while on, with a round knob.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
public:
  explicit ToggleSwitch(const QColor& tint, QWidget* parent = nullptr);

  QSize sizeHint() const override { return QSize(32, 18); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor tint;
};

} // namespace vantorel
