/*
 * Registers the toggle tile's methods with the runtime, reports each refresh as an effect, and
 * makes the content view controller on first request.
 */
#include "platform/controlcenter/CCUIToggleModule.h"

#include "platform/base/Effects.h"

PLATFORM_OBJC_IMPLEMENT(CCUIToggleModule, NSObject, [](platform::ObjCClass& c) {
  c.addMethod(
      "contentViewController", [](NSObject&, const platform::id&) {}, "@@:");
  c.addMethod("refreshState", platform::methodOf(&CCUIToggleModule::refreshState), "v@:");
})

void CCUIToggleModule::refreshState() {
  // isSelected() is virtual, so a subclass's state is reported.
  platform::reportEffect(platform::effect::TileRefreshed{isSelected()});
}

std::shared_ptr<UIViewController> CCUIToggleModule::contentViewController() {
  if (!content_) content_ = std::make_shared<UIViewController>();
  return content_;
}
