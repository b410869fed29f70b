// The whitelist pane: the whitelist's options and five SSID fields (whiteList1 to whiteList5),
// and the link to the Bluetooth device pane.
#pragma once

#include "ZephloSettings/SSIDListPane.h"

class ZPWhiteController : public zephlo::settings::SSIDListPane {
  PLATFORM_OBJC_CLASS(ZPWhiteController)
 protected:
  PSSpecifierList buildRows() override;
};
