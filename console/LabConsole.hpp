#pragma once

#include "console/LabEditState.hpp"
#include "platform/ObservableObject.hpp"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;

namespace vantorel {

class Instrument;
class LabInspector;
class BuildRecord;
class VantorelViewport;

class StyledButton;
namespace lab {
class Popover;
}

// The material laboratory's workspace: header, the 3-D scene with its overlay, the transport bar, the
// metrics strip and the inspector column. It keeps no copy of the model: after every change notification
// of the Instrument or of its own editing state it re-reads everything in one queued refresh.
class LabConsole : public QWidget {
  Q_OBJECT
public:
  explicit LabConsole(Instrument& instrument, QWidget* parent = nullptr);
  ~LabConsole() override;

  LabEditState& editState() { return *edit; }

  // Fixed per-station texts, indexed by station.
  static const std::array<QString, 8>& letters();
  static const std::array<QString, 8>& roles();
  static const std::array<QString, 8>& driveNames();
  // The "Laboratory controls" popover's rows: action, gesture.
  static const std::vector<std::pair<QString, QString>>& helpTable();

  // Width of the inspector column for a console `width` wide.
  static double inspectorWidth(double width);
  static QString frameRateText(double fps);
  static QString speedTitle(double speed);

  // Re-reads the Instrument and the editing state into every widget. Normally run queued, once per
  // burst of notifications.
  void refresh();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void scheduleRefresh();
  QWidget* buildHeader();
  QWidget* buildScene();
  QWidget* buildTransport();
  QWidget* buildTelemetry();
  QWidget* buildMetric(const QString& caption, QLabel*& value, const QColor& tint);
  QWidget* buildHelp();
  void refreshHeader();
  void refreshScene();
  void refreshTransport();
  void refreshTelemetry();
  void refreshPopover();
  void refreshSheet();

  Instrument& instrument;
  std::unique_ptr<LabEditState> edit = std::make_unique<LabEditState>();
  ObservableObject::ObserverID instrumentObserver = 0;
  ObservableObject::ObserverID editObserver = 0;
  bool refreshPending = false;

  // Header.
  QWidget* runDot = nullptr;
  QLabel* runText = nullptr;
  QLabel* frameRate = nullptr;
  StyledButton* controlsButton = nullptr;
  lab::Popover* helpPopover = nullptr;

  // Scene overlay.
  VantorelViewport* viewport = nullptr;
  StyledButton* cameraButton = nullptr;
  StyledButton* trackButton = nullptr;
  QLabel* traceCaption = nullptr;

  // Transport.
  StyledButton* runButton = nullptr;
  QToolButton* speedMenu = nullptr;
  QToolButton* feedMenu = nullptr;
  StyledButton* autoFeedButton = nullptr;
  StyledButton* returnLoopButton = nullptr;

  // Metrics.
  QLabel* rawStock = nullptr;
  QLabel* inProcess = nullptr;
  QLabel* inArchive = nullptr;
  QLabel* installed = nullptr;

  LabInspector* inspector = nullptr;
  QPointer<BuildRecord> sheet;
};

} // namespace vantorel
