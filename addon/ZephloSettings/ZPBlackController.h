// The blacklist pane: the blacklist's two options and ten SSID fields (blackList1 to
// blackList10).
#pragma once

#include "ZephloSettings/SSIDListPane.h"

class ZPBlackController : public zephlo::settings::SSIDListPane {
  PLATFORM_OBJC_CLASS(ZPBlackController)
 protected:
  PSSpecifierList buildRows() override;
};
