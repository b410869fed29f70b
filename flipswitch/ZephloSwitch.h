// The Flipswitch switch, principal class of ZephloSwitch.bundle. For now the class the host finds
// when it loads the bundle.
#pragma once

#include "runtime/NSObject.h"

class ZephloSwitch : public platform::NSObject {
  PLATFORM_OBJC_CLASS(ZephloSwitch)
};
