/*
 * Registers the class under UIView, adding no runtime methods of its own.
 */
#include "platform/uikit/UITextField.h"

PLATFORM_OBJC_IMPLEMENT(UITextField, UIView, [](platform::ObjCClass&) {})
