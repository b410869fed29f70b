// The root settings pane, principal class of ZephloSettings.bundle. Its rows and chrome come with
// the pane itself; for now it is the class the Settings app finds when it loads the bundle.
#pragma once

#include "runtime/NSObject.h"

class ZPPreferenceController : public platform::NSObject {
  PLATFORM_OBJC_CLASS(ZPPreferenceController)
};
