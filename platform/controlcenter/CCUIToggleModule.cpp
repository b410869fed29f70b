/*
 * Registers the toggle module and its container view with the Objective-C-style runtime, and makes
 * a refresh visible as an effect, since nothing is drawn here.
 */
#include "platform/controlcenter/CCUIToggleModule.h"

#include "platform/base/Effects.h"

PLATFORM_OBJC_IMPLEMENT(CCUIToggleModule, NSObject, [](platform::ObjCClass& c) {
  c.addMethod(
      "contentViewController", [](NSObject&, const platform::id&) {}, "@@:");
  c.addMethod("refreshState", platform::methodOf(&CCUIToggleModule::refreshState), "v@:");
})
PLATFORM_OBJC_IMPLEMENT(CCUIContentModuleContainerView, UIView, [](platform::ObjCClass&) {})

void CCUIToggleModule::refreshState() {
  platform::emitEffect("tile-refreshed", {{"selected", platform::Value(isSelected())}});
}

std::shared_ptr<UIViewController> CCUIToggleModule::contentViewController() {
  // Made on the first call; later calls return the same controller, which the module keeps alive.
  if (!content_) content_ = std::make_shared<UIViewController>();
  return content_;
}

platform::Value CCUIContentModuleContainerView::valueForKey(std::string_view key) const {
  if (key == "_moduleIdentifier") return platform::Value(moduleIdentifier_);
  return UIView::valueForKey(key);
}

void CCUIContentModuleContainerView::layoutSubviews() {
  // The base class lays out first, then the pass is counted.
  UIView::layoutSubviews();
  ++hostLayoutPasses_;
}
