#pragma once

#include "console/LabEditState.hpp"
#include "simulation/MaterialLab.hpp"

#include <QWidget>
#include <cstdint>
#include <vector>

class QComboBox;

namespace vantorel {

class Instrument;

namespace lab {
class ValueLine;
}

// One archived product with its measured properties and every action on it: pick another, inspect,
// install, open its build record, send it back for rework.
class ProductCard : public QWidget {
public:
  ProductCard(Instrument& instrument, LabEditState& edit, QWidget* parent = nullptr);

  // `index` is a valid index of the archive.
  void refresh(int64_t index);

  // The laser code as the card writes it.
  static QString codeText(int64_t code);

private:
  Instrument& instrument;
  LabEditState& edit;
  int64_t index = 0;
  MaterialProduct product; // as the card was last built

  QComboBox* specimenPicker = nullptr;
  std::vector<int64_t> pickerIDs;
  lab::ValueLine* quality = nullptr;
  lab::ValueLine* code = nullptr;
  lab::ValueLine* turns = nullptr;
  lab::ValueLine* flux = nullptr;
  lab::ValueLine* forming = nullptr;
};

} // namespace vantorel
