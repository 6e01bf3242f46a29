#pragma once

#include "console/LabEditState.hpp"
#include "simulation/MaterialLab.hpp"

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vantorel {

class CouplingsPage;
class Instrument;
class MaterialPathsPage;
class OutputPage;
class SymbolPlace;
class WorkcellsPage;

namespace lab {
class PlainButton;
class Popover;
} // namespace lab

// The inspector column: the page tabs, the station chooser and the page of the selected tab.
class LabInspector : public QWidget {
public:
  LabInspector(Instrument& instrument, LabEditState& edit, QWidget* parent = nullptr);

  void refresh();

  // What the pages are handed.
  // The stations whose gain into `target` is more than 0.0001 in magnitude, in increasing order.
  static std::vector<int64_t> incomingSources(const MaterialLab& lab, int64_t target);
  // A route without its entry and exit stations.
  static std::vector<int64_t> routeVia(const MaterialLab& lab, int64_t kind);
  // The product the Output page shows: the inspected one while it exists, else the newest; none when the
  // archive is empty.
  static std::optional<int64_t> outputProduct(const MaterialLab& lab, std::optional<int64_t> specimenIndex);

private:
  QWidget* buildTab(LabTab tab);
  QWidget* buildChooser();
  void refreshTabs();
  void refreshChooser();

  Instrument& instrument;
  LabEditState& edit;

  std::array<lab::PlainButton*, 4> tabButtons{};
  std::array<QLabel*, 4> tabTexts{};
  std::array<QWidget*, 4> tabBars{};

  QWidget* chooser = nullptr;
  QLabel* chooserCaption = nullptr;
  lab::PlainButton* chooserButton = nullptr;
  QLabel* chooserLetter = nullptr;
  QLabel* chooserName = nullptr;
  lab::Popover* stationList = nullptr;
  std::array<lab::PlainButton*, 8> stationRows{};
  std::array<SymbolPlace*, 8> stationChecks{};

  std::array<QWidget*, 4> pages{};
  WorkcellsPage* workcells = nullptr;
  CouplingsPage* couplings = nullptr;
  MaterialPathsPage* paths = nullptr;
  OutputPage* output = nullptr;
};

} // namespace vantorel
