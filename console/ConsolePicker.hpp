#pragma once

#include <QComboBox>

namespace vantorel {

// A pop-up picker of the optical console: the current choice with up and down chevrons at its end. It
// takes no keyboard focus.
class ConsolePicker : public QComboBox {
  Q_OBJECT
public:
  explicit ConsolePicker(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace vantorel
