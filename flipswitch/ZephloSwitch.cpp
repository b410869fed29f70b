/*
 * Ties the Flipswitch toggle to the `enabled` preference. Reads go through toggleReadEnabled; a
 * change updates the preference file, posts kChangeSignal and tells the switch panel. A static
 * initializer subscribes to the same signal at load, so a change announced elsewhere reaches the
 * panel too.
 */
#include "ZephloSwitch.h"

#include "PaneRules.h"
#include "PreferencePaths.h"
#include "SettingsURL.h"
#include "Signals.h"
#include "foundation/PropertyListFile.h"
#include "uikit/UIApplication.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(ZephloSwitch, platform::NSObject, [](platform::ObjCClass&) {})

void reloadPrefsCallBack(CFNotificationCenterRef, void*, std::string_view, const void*,
                         const platform::Dictionary*) {
  FSSwitchPanel::sharedPanel().stateDidChangeForSwitchIdentifier(kZephloSwitchIdentifier);
}

namespace {
// Runs once when the bundle's executable is loaded.
const bool observerInstalled = [] {
  CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr,
                                  reloadPrefsCallBack, kChangeSignal, nullptr,
                                  CFNotificationSuspensionBehaviorDeliverImmediately);
  // The value means nothing by itself; initializing a constant is what makes the registration run
  // at load.
  return true;
}();
}  // namespace

FSSwitchState ZephloSwitch::stateForSwitchIdentifier(std::string_view) {
  return toggleReadEnabled() ? FSSwitchStateOn : FSSwitchStateOff;
}

void ZephloSwitch::applyStateForSwitchIdentifier(FSSwitchState newState, std::string_view) {
  // Indeterminate names no value to store, so the file and the signals are left alone.
  if (newState == FSSwitchStateIndeterminate) return;
  platform::updateDictionary(kPreferenceDomainPath, [&](platform::Dictionary& dict) {
    if (newState == FSSwitchStateOn)
      dict.insert_or_assign(std::string(keys::enabled.name), platform::Value(true));
    if (newState == FSSwitchStateOff)
      dict.insert_or_assign(std::string(keys::enabled.name), platform::Value(false));
    return true;  // any other state rewrites the file unchanged
  });
  // Posted after the update, so that a listener rereading the file finds the new value.
  postSignal(kChangeSignal);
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
