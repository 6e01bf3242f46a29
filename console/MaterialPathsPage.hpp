#pragma once

#include "console/LabEditState.hpp"

#include <QWidget>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vantorel {

class Instrument;
class StyledButton;

// The route editor: one material's intermediate stations between the fixed entry and exit, with
// append, remove and move. Every edit hands the whole new list to the laboratory, which keeps or
// refuses it.
class MaterialPathsPage : public QWidget {
public:
  MaterialPathsPage(Instrument& instrument, LabEditState& edit, QWidget* parent = nullptr);

  void refresh(int64_t kind, const std::vector<int64_t>& via);

private:
  QWidget* routeEndpoint(int64_t station);
  void rebuildStages();
  void setRoute(std::vector<int64_t> via);

  Instrument& instrument;
  LabEditState& edit;
  int64_t shownKind = 0;
  std::vector<int64_t> shownVia; // the list the stage buttons work on
  bool stagesBuilt = false;

  QComboBox* materialPicker = nullptr;
  QVBoxLayout* stageList = nullptr;
  std::vector<QWidget*> stageRows;
  QComboBox* appendPicker = nullptr;
  StyledButton* addStage = nullptr;
  QLabel* stageCount = nullptr;
};

} // namespace vantorel
