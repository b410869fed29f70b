// The Flipswitch switch for the add-on's master switch (`enabled`), with the alternate action
// that asks for a banner or opens the settings (`ccBanner`). Keeps no state: every operation
// reads the preference file afresh. A load-time observer of the change signal keeps the panel
// up to date with writes made anywhere.
#pragma once

#include "platform/flipswitch/FSSwitchDataSource.h"
#include "platform/notify/DarwinNotifyCenter.h"
#include "platform/runtime/NSObject.h"

namespace zephlo {
inline constexpr std::string_view kZephloSwitchIdentifier = "com.tavrin.zephloswitch";
}  // namespace zephlo

class ZephloSwitch : public NSObject, public FSSwitchDataSource {
  PLATFORM_OBJC_CLASS(ZephloSwitch)
 public:
  FSSwitchState stateForSwitchIdentifier(std::string_view switchIdentifier) override;
  void applyStateForSwitchIdentifier(FSSwitchState newState,
                                     std::string_view switchIdentifier) override;
  void applyAlternateActionForSwitchIdentifier(std::string_view switchIdentifier) override;
};

// The Darwin observer of the change signal: asks the panel to refresh the switch.
void reloadPrefsCallBack(CFNotificationCenterRef center, void* observer, std::string_view name,
                         const void* object, const platform::Dictionary* userInfo);
