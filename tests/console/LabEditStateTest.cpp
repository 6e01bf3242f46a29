#include "console/LabEditState.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {

TEST(LabTab, RawValuesNameTheTabsInTabBarOrder) {
  std::vector<std::string_view> texts;
  for (const LabTab tab : allLabTabs) {
    texts.push_back(rawValue(tab));
    EXPECT_EQ(labTabFromRawValue(rawValue(tab)), tab);
  }
  EXPECT_EQ(texts, (std::vector<std::string_view>{"Workcell", "Couplings", "Paths", "Output"}));
}

TEST(LabTab, OnlyTheExactTextNamesATab) {
  for (const std::string_view text : {"Workcells", "workcell", "", "Output ", "OUTPUT"}) {
    EXPECT_EQ(labTabFromRawValue(text), std::nullopt) << text;
  }
}

TEST(LabEditState, StartsOnTheFirstPageWithNothingOpen) {
  const LabEditState edit;
  EXPECT_EQ(edit.tab.get(), LabTab::workcell);
  EXPECT_EQ(edit.source.get(), 3);
  EXPECT_EQ(edit.stockKind.get(), 0);
  EXPECT_EQ(edit.appendStation.get(), 4);
  EXPECT_FALSE(edit.help.get());
  EXPECT_FALSE(edit.stationsOpen.get());
  EXPECT_FALSE(edit.history.get().has_value());
}

TEST(LabEditState, EveryWriteNotifiesBeforeItStores) {
  LabEditState edit;
  std::vector<LabTab> seen;
  edit.subscribe([&] { seen.push_back(edit.tab.get()); });
  edit.tab = LabTab::paths;
  edit.help = true;
  EXPECT_EQ(seen, (std::vector<LabTab>{LabTab::workcell, LabTab::paths}));
}

TEST(LabEditState, KeepsTheProductAsItWasWhenTheRecordOpened) {
  LabEditState edit;
  MaterialProduct product;
  product.id = 12;
  edit.history = product;
  product.id = 13;
  ASSERT_TRUE(edit.history.get().has_value());
  EXPECT_EQ(edit.history.get()->id, 12);
}

} // namespace vantorel
