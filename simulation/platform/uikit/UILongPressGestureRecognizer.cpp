/*
 * Registers the class under UIGestureRecognizer, adding no runtime methods of its own.
 */
#include "platform/uikit/UILongPressGestureRecognizer.h"

PLATFORM_OBJC_IMPLEMENT(UILongPressGestureRecognizer, UIGestureRecognizer,
                        [](platform::ObjCClass&) {})
