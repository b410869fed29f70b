/*
 * Implements the class for the Objective-C runtime, with an empty setup function.
 */
#include "platform/foundation/NSNotification.h"

PLATFORM_OBJC_IMPLEMENT(NSNotification, NSObject, [](platform::ObjCClass&) {})
