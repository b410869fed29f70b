#include "ZephloSwitch.h"

PLATFORM_OBJC_IMPLEMENT(ZephloSwitch, platform::NSObject, [](platform::ObjCClass&) {})
