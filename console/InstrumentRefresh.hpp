#pragma once

#include "platform/ObservableObject.hpp"

#include <QObject>
#include <functional>

namespace vantorel {

// One coalesced refresh after a burst of change notifications. Observers hear of a change before it
// happens, and one command publishes several properties: the refresh is queued once per burst and runs
// on the next turn of the event loop, after the changes have all taken effect.
class InstrumentRefresh {
public:
  // Subscribes to `source` until destroyed; `refresh` runs on the main thread.
  InstrumentRefresh(ObservableObject& source, std::function<void()> refresh);
  ~InstrumentRefresh();
  InstrumentRefresh(const InstrumentRefresh&) = delete;
  InstrumentRefresh& operator=(const InstrumentRefresh&) = delete;

private:
  void schedule();

  ObservableObject& source;
  std::function<void()> refresh;
  // The queued call's context: a refresh still queued when this is destroyed never runs.
  QObject context;
  ObservableObject::ObserverID subscription = 0;
  bool pending = false;
};

} // namespace vantorel
