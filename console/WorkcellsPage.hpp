#pragma once

#include "console/LabEditState.hpp"
#include "simulation/MaterialLab.hpp"

#include <QWidget>
#include <cstdint>
#include <utility>

class QLabel;

namespace vantorel {

class Instrument;
class SignalMeter;
class StyledButton;

namespace lab {
class PlainButton;
class Setting;
class Switch;
class ValueLine;
} // namespace lab

// The selected station: what it does, its live reading and status, the strongest signal coupled into
// it, its drive, trim, optical input, bypass and position.
class WorkcellsPage : public QWidget {
public:
  WorkcellsPage(Instrument& instrument, LabEditState& edit, QWidget* parent = nullptr);

  // Station s and its mixed output c.
  void refresh(int64_t s, float c);

  // The station whose contribution into `target` is largest in magnitude (the lower on a tie), with it.
  static std::pair<int64_t, float> strongestIncoming(const MaterialLab& lab, int64_t target);

private:
  QWidget* buildPosition();

  Instrument& instrument;
  LabEditState& edit;
  int64_t strongest = 0;

  QLabel* role = nullptr;
  QLabel* reading = nullptr;
  QLabel* unit = nullptr;
  QLabel* status = nullptr;
  SignalMeter* meter = nullptr;
  QLabel* mixed = nullptr;
  lab::PlainButton* strongestButton = nullptr;
  QLabel* strongestName = nullptr;
  QLabel* strongestValue = nullptr;
  lab::Setting* drive = nullptr;
  lab::Setting* trim = nullptr;
  lab::ValueLine* opticalInput = nullptr;
  lab::Switch* bypass = nullptr;
  QLabel* position = nullptr;
};

} // namespace vantorel
