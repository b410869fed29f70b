// Runtime registration of the UIKit classes that have no source of their own.
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITextField.h"

PLATFORM_OBJC_IMPLEMENT(UILabel, UIView, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(UIImageView, UIView, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(UITextField, UIView, [](platform::ObjCClass&) {})
