#pragma once

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

// Every shown, enabled slider of a console window, as the keyboard meets them: Tab reaches each one, the
// arrow and page keys then step it, it draws a ring while it has the keys, and a click on it leaves the
// keys where they were.
inline void expectSlidersServeTheKeyboard(QWidget& window) {
  const auto settle = [] {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QWindow* handle = window.windowHandle();
  ASSERT_NE(handle, nullptr);

  std::vector<QSlider*> sliders;
  for (QSlider* slider : window.findChildren<QSlider*>())
    if (slider->isVisible() && slider->isEnabled()) sliders.push_back(slider);
  ASSERT_FALSE(sliders.empty());

  // Keys go to the window as the window system delivers them, to whatever has the focus.
  std::set<QSlider*> reached;
  for (int press = 0; press < 100 && reached.size() < sliders.size(); ++press) {
    QTest::keyClick(handle, Qt::Key_Tab);
    settle();
    auto* slider = qobject_cast<QSlider*>(window.focusWidget());
    if (slider == nullptr || reached.count(slider) != 0) continue;
    reached.insert(slider);
    const QString name = slider->accessibleName();
    QTRY_VERIFY2(slider->hasFocus(), qPrintable(name));

    const int start = slider->value();
    QTest::keyClick(handle, Qt::Key_Left);
    settle();
    EXPECT_EQ(slider->value(), start - slider->singleStep()) << name.toStdString();
    QTest::keyClick(handle, Qt::Key_PageUp);
    settle();
    EXPECT_EQ(slider->value(), start - slider->singleStep() + slider->pageStep()) << name.toStdString();

    const QImage focused = slider->grab().toImage();
    slider->clearFocus();
    settle();
    const QImage plain = slider->grab().toImage();
    ASSERT_EQ(focused.size(), plain.size());
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x) changed += focused.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
    // A ring round the slider, not a pixel or two.
    EXPECT_GT(changed, plain.width()) << name.toStdString() << ": no focus ring";
    slider->setFocus(Qt::TabFocusReason);
    settle();
  }
  EXPECT_EQ(reached.size(), sliders.size()) << "Tab reaches " << reached.size() << " of " << sliders.size();

  // A click sets the value but leaves the keys with the widget that had them.
  QWidget* holder = window.focusWidget();
  for (QSlider* slider : sliders) {
    if (slider == holder) continue;
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 3, slider->height() / 2));
    settle();
    EXPECT_FALSE(slider->hasFocus()) << slider->accessibleName().toStdString();
    EXPECT_EQ(window.focusWidget(), holder) << slider->accessibleName().toStdString();
  }
}

} // namespace vantorel
