#pragma once

#include "platform/ObservableObject.hpp"
#include "platform/Published.hpp"
#include "simulation/MaterialLab.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

// The inspector's pages, in the order of its tab bar.
enum class LabTab { workcell, couplings, paths, output };

// The text shown on the tab; also the raw value a tab is named by.
std::string_view rawValue(LabTab tab);
// The tab whose raw value is exactly `text` (case-sensitive), or none.
std::optional<LabTab> labTabFromRawValue(std::string_view text);
inline constexpr std::array<LabTab, 4> allLabTabs{LabTab::workcell, LabTab::couplings, LabTab::paths,
                                                  LabTab::output};

// The laboratory console's own editing state: it belongs to no model and is never saved. One object per
// console on screen, so a visit to the optical workspace starts it afresh. Main thread only.
class LabEditState : public ObservableObject {
public:
  LabEditState() = default;

  Published<LabTab> tab{*this, LabTab::workcell};
  Published<int64_t> source{*this, 3};        // sending station of the edited coupling
  Published<int64_t> stockKind{*this, 0};     // material whose path is edited
  Published<int64_t> appendStation{*this, 4}; // station the path editor appends
  Published<bool> help{*this, false};         // the controls popover is open
  Published<bool> stationsOpen{*this, false}; // the station chooser's list is open
  // A copy, not an index: the sheet keeps showing the product as it was when opened.
  Published<std::optional<MaterialProduct>> history{*this, std::nullopt};
};

} // namespace vantorel
