// The Flipswitch switch as Flipswitch loads it: its state, its writes, its refresh and its
// alternate action.
#include <gtest/gtest.h>

#include "tests/support/QuickControlsTest.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

TEST_F(QuickControlsTest, SwitchStatesAndWrites) {
  auto& sw = flipswitch();
  EXPECT_EQ(sw.stateForSwitchIdentifier("ignored"), FSSwitchStateOn) << "no file: on";
  struct Case {
    FSSwitchState apply;
    bool writes;
    std::optional<bool> enabled;
  };
  const Case cases[] = {{FSSwitchStateOff, true, false},
                        {FSSwitchStateOn, true, true},
                        {FSSwitchStateIndeterminate, false, true},
                        {7, true, true}};
  for (const auto& c : cases) {
    signals_->clear();
    effects_.clear();
    sw.applyStateForSwitchIdentifier(c.apply, "ignored");
    EXPECT_EQ(!signals_->posted().empty(), c.writes) << c.apply;
    EXPECT_EQ(refreshes("file-written"), c.writes ? 1 : 0) << c.apply;
    EXPECT_EQ(refreshes("switch-refreshed"), c.writes ? 1 : 0) << c.apply;
    EXPECT_EQ(*platform::find(domain(), "enabled"), Value(*c.enabled)) << c.apply;
    EXPECT_EQ(sw.stateForSwitchIdentifier(""), *c.enabled ? FSSwitchStateOn : FSSwitchStateOff);
  }
}

TEST_F(QuickControlsTest, SwitchRefreshesOnAnyChangeSignalAndItsAlternateActionFollowsCcBanner) {
  auto& sw = flipswitch();
  EXPECT_TRUE(platform::darwinNotifyCenter().post(kChangeSignal));  // another writer
  runLoop();
  EXPECT_EQ(refreshes("switch-refreshed"), 1);

  sw.applyAlternateActionForSwitchIdentifier("");
  EXPECT_EQ(signals_->posted().back(), std::string(kBannerRequest));
  writeDomain({{"ccBanner", Value(false)}, {"enabled", Value(true)}});
  signals_->clear();
  sw.applyAlternateActionForSwitchIdentifier("");
  EXPECT_TRUE(signals_->posted().empty());
  EXPECT_EQ(urlsOpened(), std::vector<std::string>{"prefs:root=Zephlo%20X"});
}

}  // namespace
}  // namespace zephlo::test
