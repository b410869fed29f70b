#include "platform/activator/LAEvent.h"

PLATFORM_OBJC_IMPLEMENT(LAEvent, NSObject, [](platform::ObjCClass&) {})
