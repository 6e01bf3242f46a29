#pragma once

#include "console/LabEditState.hpp"
#include "simulation/MaterialLab.hpp"

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QLabel;

namespace vantorel {

class Instrument;
class ProductCard;

namespace lab {
class PlainButton;
}

// The assembly output: a product card (or the hint), the installed assembly, the material ledger and the
// stores' refill.
class OutputPage : public QWidget {
public:
  OutputPage(Instrument& instrument, LabEditState& edit, QWidget* parent = nullptr);

  void refresh(std::optional<int64_t> product);

private:
  Instrument& instrument;
  LabEditState& edit;
  std::optional<MaterialProduct> installed; // as the page was last built

  ProductCard* card = nullptr;
  QLabel* hint = nullptr;
  lab::PlainButton* installedButton = nullptr;
  QLabel* installedID = nullptr;
  std::array<std::array<QLabel*, 3>, 3> ledger{}; // [material][stock, active, scrap]
};

} // namespace vantorel
