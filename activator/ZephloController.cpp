#include "ZephloController.h"

PLATFORM_OBJC_IMPLEMENT(ZephloController, platform::NSObject, [](platform::ObjCClass&) {})
