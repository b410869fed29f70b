/*
 * Records the new state before messaging the target, so the action can read it from its sender.
 */
#include "platform/uikit/UIGestureRecognizer.h"

PLATFORM_OBJC_IMPLEMENT(UIGestureRecognizer, NSObject, [](platform::ObjCClass&) {})

void UIGestureRecognizer::fire(long state) {
  state_ = state;
  if (auto t = target()) t->performSelector(action_, self());
}
