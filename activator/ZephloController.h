// The Activator listener of ZephloActivator.dylib. For now the class the library registers when it
// loads.
#pragma once

#include "runtime/NSObject.h"

class ZephloController : public platform::NSObject {
  PLATFORM_OBJC_CLASS(ZephloController)
};
