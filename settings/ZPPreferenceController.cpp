#include "ZPPreferenceController.h"

PLATFORM_OBJC_IMPLEMENT(ZPPreferenceController, platform::NSObject, [](platform::ObjCClass&) {})
