/*
 * Registers the class under UIView, adding no runtime methods of its own.
 */
#include "platform/uikit/UILabel.h"

PLATFORM_OBJC_IMPLEMENT(UILabel, UIView, [](platform::ObjCClass&) {})
