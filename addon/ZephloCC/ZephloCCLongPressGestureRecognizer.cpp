#include "ZephloCC/ZephloCCLongPressGestureRecognizer.h"

PLATFORM_OBJC_IMPLEMENT(ZephloCCLongPressGestureRecognizer, UILongPressGestureRecognizer,
                        [](platform::ObjCClass&) {})
