/*
 * Names each inspector tab and finds a tab back from its name; the reverse lookup scans allLabTabs
 * and compares against rawValue.
 */
#include "console/LabEditState.hpp"

namespace vantorel {

std::string_view rawValue(LabTab tab) {
  switch (tab) {
  case LabTab::workcell:
    return "Workcell";
  case LabTab::couplings:
    return "Couplings";
  case LabTab::paths:
    return "Paths";
  case LabTab::output:
    return "Output";
  }
  // Reached only by a value outside the four enumerators.
  return "Workcell";
}

std::optional<LabTab> labTabFromRawValue(std::string_view text) {
  for (const LabTab tab : allLabTabs) {
    if (rawValue(tab) == text) return tab;
  }
  return std::nullopt;
}

} // namespace vantorel
