// Marks the recognisers the Control Center tile installs, to find them among others on the same
// view.
#pragma once

#include "platform/uikit/UILongPressGestureRecognizer.h"

class ZephloCCLongPressGestureRecognizer : public UILongPressGestureRecognizer {
  PLATFORM_OBJC_CLASS(ZephloCCLongPressGestureRecognizer)
};
