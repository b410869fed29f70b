/*
 * Answers the key "_moduleIdentifier" itself, leaving other keys to UIView, and counts layout
 * passes once UIView's own layout has run.
 */
#include "platform/controlcenter/CCUIContentModuleContainerView.h"

PLATFORM_OBJC_IMPLEMENT(CCUIContentModuleContainerView, UIView, [](platform::ObjCClass&) {})

platform::Value CCUIContentModuleContainerView::valueForKey(std::string_view key) const {
  if (key == "_moduleIdentifier") return platform::Value(moduleIdentifier_);
  return UIView::valueForKey(key);
}

void CCUIContentModuleContainerView::layoutSubviews() {
  UIView::layoutSubviews();
  ++hostLayoutPasses_;
}
