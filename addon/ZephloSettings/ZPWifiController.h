// The Wi-Fi display pane: seven switches for what the Wi-Fi list shows.
#pragma once

#include "ZephloSettings/StoredListPane.h"

class ZPWifiController : public zephlo::settings::StoredListPane {
  PLATFORM_OBJC_CLASS(ZPWifiController)
 protected:
  PSSpecifierList buildRows() override;
};
