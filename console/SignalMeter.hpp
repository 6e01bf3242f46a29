#pragma once

#include <QWidget>

namespace vantorel {

// A row of 38 segments, the first `value` × 38 of them lit, filling whatever frame it is given.
class SignalMeter : public QWidget {
public:
  explicit SignalMeter(QWidget* parent = nullptr);

  void setValue(float value);
  float value() const { return shown; }

  static constexpr int segments = 38;
  // Segments lit for a value; a value that is not a number lights none.
  static int lit(float value);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  float shown = 0;
};

} // namespace vantorel
