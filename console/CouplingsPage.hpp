#pragma once

#include "console/LabEditState.hpp"
#include "simulation/MaterialLab.hpp"

#include <QWidget>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vantorel {

class CouplingMatrix;
class Instrument;

namespace lab {
class PlainButton;
class Setting;
class ValueLine;
} // namespace lab

// The gains into the receiving station: the edited source's gain, every source feeding the station, the
// station's drive, coupling sum and mixed output, and the whole matrix.
class CouplingsPage : public QWidget {
public:
  CouplingsPage(Instrument& instrument, LabEditState& edit, QWidget* parent = nullptr);

  void refresh(int64_t source, int64_t target, float gain, const std::vector<int64_t>& incoming);

  // Σ gain × mixed output over the incoming list, in single precision.
  static float couplingSum(const MaterialLab& lab, int64_t target, const std::vector<int64_t>& incoming);

private:
  struct IncomingRow {
    lab::PlainButton* button;
    QWidget* dot;
    QLabel* contribution;
  };
  void rebuildIncoming(const std::vector<int64_t>& incoming);

  Instrument& instrument;
  LabEditState& edit;

  QComboBox* sourcePicker = nullptr;
  lab::Setting* gainSetting = nullptr;
  QVBoxLayout* incomingList = nullptr;
  QLabel* noSources = nullptr;
  std::vector<int64_t> shownIncoming;
  std::vector<IncomingRow> incomingRows;
  lab::ValueLine* localDrive = nullptr;
  lab::ValueLine* sum = nullptr;
  lab::ValueLine* mixed = nullptr;
  CouplingMatrix* matrix = nullptr;
};

} // namespace vantorel
