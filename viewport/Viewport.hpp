#pragma once

#include <QWidget>

namespace vantorel {

class Instrument;

// Hosts the 3-D view of the active workspace inside a console. Each console makes its own, so a
// workspace switch makes a new view and a new renderer.
class VantorelViewport : public QWidget {
  Q_OBJECT
public:
  explicit VantorelViewport(Instrument& instrument, QWidget* parent = nullptr);

private:
  Instrument& instrument;
};

} // namespace vantorel
