#include "app/VantorelWindow.hpp"

#include "console/Console.hpp"
#include "console/LabConsole.hpp"
#include "instrument/Instrument.hpp"

#include <QTimer>
#include <QVBoxLayout>

namespace vantorel {

VantorelWindow::VantorelWindow(Instrument& instrument, QWidget* parent)
    : QWidget(parent), instrument(instrument) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  subscription = instrument.subscribe([this] { scheduleRefresh(); });
  refresh();
}

VantorelWindow::~VantorelWindow() {
  instrument.unsubscribe(subscription);
}

// Observers hear of a change before it happens: look at the workspace once it has changed.
void VantorelWindow::scheduleRefresh() {
  if (refreshPending) return;
  refreshPending = true;
  QTimer::singleShot(0, this, [this] {
    refreshPending = false;
    refresh();
  });
}

void VantorelWindow::refresh() {
  const bool lab = instrument.labMode.get();
  if (current != nullptr && lab == showingLab) return;
  const bool hadFocus = current != nullptr && current->isAncestorOf(QWidget::focusWidget());
  if (current != nullptr) {
    layout()->removeWidget(current);
    // Destroyed now, so the old 3-D view leaves the Instrument's viewport link before the new one joins.
    delete current;
  }
  showingLab = lab;
  if (lab) {
    current = new LabConsole(instrument, this);
  } else {
    current = new Console(instrument, this);
  }
  layout()->addWidget(current);
  current->show();
  if (hadFocus) {
    if (LinkedViewport* view = instrument.viewport.get()) view->makeFirstResponder();
  }
}

} // namespace vantorel
