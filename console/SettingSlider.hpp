#pragma once

#include "console/WheelToPage.hpp"

#include <QColor>
#include <QSlider>

namespace vantorel {

// The consoles' horizontal slider over a setting. A press on the track puts the handle under the pointer
// (and a drag goes on from there); the arrow keys step a hundredth of the range and the page keys a
// tenth, whatever the range; the wheel scrolls the page. Tab reaches it and a ring shows it has the
// keys; a click leaves the keyboard focus where it was, so the 3-D view keeps its flight keys.
class SettingSlider : public WheelToPage<QSlider> {
public:
  explicit SettingSlider(QWidget* parent = nullptr);

  // The colour of the ring drawn while the slider has the keyboard focus.
  void setRingColor(const QColor& color);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void sliderChange(SliderChange change) override;

private:
  QColor ring;
};

} // namespace vantorel
