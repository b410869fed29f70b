// The Control Center tile, principal class of ZephloCC.bundle. For now the class the host finds
// when it loads the bundle.
#pragma once

#include "runtime/NSObject.h"

class ZephloCC : public platform::NSObject {
  PLATFORM_OBJC_CLASS(ZephloCC)
};
