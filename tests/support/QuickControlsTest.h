// What the tests of the tile, the switch and the listener share: each deliverable loaded from the
// built bundles as its host loads it (load-time code included), on the settings bundle's
// temporary device, with the effects it reports recorded.
#pragma once

#include "platform/activator/LAActivator.h"
#include "platform/controlcenter/CCUIContentModuleContainerView.h"
#include "platform/controlcenter/CCUIToggleModule.h"
#include "platform/flipswitch/FSSwitchPanel.h"
#include "platform/foundation/NSData.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/substrate/SubstrateLoader.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "tests/support/SettingsBundleTest.h"

namespace zephlo::test {

// The effects come from the sink that the base SetUp installs, so urlsOpened and refreshes cover
// everything since the start of the test unless it clears effects_.
class QuickControlsTest : public SettingsBundleTest {
 protected:
  // EXPECT_TRUE records a failure and carries on, so each step is guarded: a missing bundle or
  // class gives null, with the loader's error in the message.
  platform::id load(const char* bundlePath) {
    auto bundle = NSBundle::bundleWithPath(bundlePath);
    EXPECT_TRUE(bundle) << bundlePath;
    platform::ObjCClass* cls = bundle ? bundle->principalClass() : nullptr;
    EXPECT_TRUE(cls) << (bundle ? bundle->loadError().describe() : "");
    return cls ? cls->createInstance() : nullptr;
  }
  std::shared_ptr<CCUIToggleModule> tile() {
    return std::dynamic_pointer_cast<CCUIToggleModule>(
        load("/Library/ControlCenter/Bundles/ZephloCC.bundle"));
  }
  FSSwitchDataSource& flipswitch() {
    // The fixture keeps its own reference, so the switch outlives this call; a second call
    // replaces it with a new instance.
    switch_ = load("/Library/Switches/ZephloSwitch.bundle");
    FSSwitchPanel::sharedPanel().registerDataSource(switch_, "com.tavrin.zephloswitch");
    return *FSSwitchPanel::sharedPanel().dataSourceForSwitchIdentifier("com.tavrin.zephloswitch");
  }
  void writeDomain(const platform::Dictionary& d) {
    // A failed ASSERT_TRUE returns from this helper only; the test body that called it goes on.
    ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath, d));
  }
  platform::Dictionary domain() { return platform::readDictionary(kPreferenceDomainPath); }
  std::vector<std::string> urlsOpened() {
    std::vector<std::string> out;
    for (const auto& e : effects_) {
      // get_if gives null for the other kinds of effect, so only URLs are kept, in the order they
      // were opened.
      if (const auto* u = std::get_if<platform::effect::UrlOpened>(&e)) out.push_back(u->url);
    }
    return out;
  }
  // Matches on the kind's name, so it can count effects of any kind, and gives 0 when none was
  // recorded.
  int refreshes(const char* kind) {
    return static_cast<int>(std::count_if(effects_.begin(), effects_.end(), [&](const auto& e) {
      return platform::kindOf(e) == kind;
    }));
  }
  platform::id switch_;
};

}  // namespace zephlo::test
