#pragma once

#include <QWidget>

#include <cstdint>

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
  void scheduleRefresh();
  void refresh();

  Instrument& instrument;
  QWidget* current = nullptr;
  bool showingLab = false;
  bool refreshPending = false;
  uint64_t subscription = 0;
};

} // namespace vantorel
