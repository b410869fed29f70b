#include "ZephloSwitch/ZephloSwitch.h"

#include "deeplink/SettingsURL.h"
#include "platform/flipswitch/FSSwitchPanel.h"
#include "platform/uikit/UIApplication.h"
#include "prefrules/Signals.h"
#include "prefrules/Toggles.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(ZephloSwitch, NSObject, [](platform::ObjCClass&) {})

void reloadPrefsCallBack(CFNotificationCenterRef, void*, std::string_view, const void*,
                         const platform::Dictionary*) {
  FSSwitchPanel::sharedPanel().stateDidChangeForSwitchIdentifier(kZephloSwitchIdentifier);
}

namespace {
// Runs once when the bundle's executable is loaded.
const bool observerInstalled = platform::atLoad([] {
  CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr,
                                  reloadPrefsCallBack, kChangeSignal, nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
});
}  // namespace

FSSwitchState ZephloSwitch::stateForSwitchIdentifier(std::string_view) {
  return toggleReadEnabled() ? FSSwitchStateOn : FSSwitchStateOff;
}

void ZephloSwitch::applyStateForSwitchIdentifier(FSSwitchState newState, std::string_view) {
  if (newState == FSSwitchStateIndeterminate) return;
  // Any state but on and off rewrites the file unchanged.
  toggleApply(newState == FSSwitchStateOn    ? std::optional<bool>(true)
              : newState == FSSwitchStateOff ? std::optional<bool>(false)
                                             : std::nullopt);
  FSSwitchPanel::sharedPanel().stateDidChangeForSwitchIdentifier(kZephloSwitchIdentifier);
}

void ZephloSwitch::applyAlternateActionForSwitchIdentifier(std::string_view) {
  if (toggleReadCcBanner()) {
    postSignal(kBannerRequest);
    return;
  }
  if (auto url = NSURL::URLWithString(settingsURLString()))
    UIApplication::sharedApplication().openURL(*url);
}
