/*
 * Registers the class under UIView, adding no runtime methods of its own.
 */
#include "platform/uikit/UIImageView.h"

PLATFORM_OBJC_IMPLEMENT(UIImageView, UIView, [](platform::ObjCClass&) {})
