/*
 * Registers ZephloCC as an NSObject subclass; its class-setup callback does nothing.
 */
#include "ZephloCC.h"

PLATFORM_OBJC_IMPLEMENT(ZephloCC, platform::NSObject, [](platform::ObjCClass&) {})
