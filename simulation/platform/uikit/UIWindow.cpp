#include "platform/uikit/UIWindow.h"

#include "platform/base/Effects.h"

PLATFORM_OBJC_IMPLEMENT(UIWindow, UIView, [](platform::ObjCClass& c) {
  c.addMethod(
      "tintColor", [](NSObject&, const platform::id&) {}, "@@:");
})

void UIWindow::setTintColor(std::optional<UIColor> color) {
  tintColor_ = color;
  platform::effect::WindowTinted tinted;
  if (color) tinted.color = {color->red, color->green, color->blue, color->alpha};
  platform::reportEffect(tinted);
}

bool UIWindow::respondsToSelector(std::string_view selector) const {
  if (selector == "tintColor" || selector == "setTintColor:") return supportsTint_;
  return UIView::respondsToSelector(selector);
}
