#pragma once

#include "console/InstrumentRefresh.hpp"

#include <QWidget>

#include <memory>

namespace vantorel {

class Instrument;

// The root view: the laboratory console while the laboratory workspace is active, else the optical
// console. A workspace switch replaces the whole console, and with it the 3-D view and its renderer.
class VantorelWindow : public QWidget {
  Q_OBJECT
public:
  explicit VantorelWindow(Instrument& instrument, QWidget* parent = nullptr);
  ~VantorelWindow() override;

  // The console on screen now.
  QWidget* console() const { return current; }

private:
  void refresh();

  Instrument& instrument;
  QWidget* current = nullptr;
  bool showingLab = false;
  std::unique_ptr<InstrumentRefresh> refresher;
};

} // namespace vantorel
