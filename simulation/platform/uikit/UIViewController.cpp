#include "platform/uikit/UIViewController.h"

#include "platform/base/Effects.h"
#include "platform/uikit/UIAlertController.h"

PLATFORM_OBJC_IMPLEMENT(UIViewController, NSObject, [](platform::ObjCClass&) {})

std::shared_ptr<UIView> UIViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) view_ = std::make_shared<UIView>();
    viewDidLoad();
  }
  return view_;
}

void UIViewController::loadView() { view_ = UIView::make(CGRectMake(0, 0, 375, 667)); }

platform::effect::ControllerPresented UIViewController::presentation() const {
  return {objcClass().name(), std::nullopt, std::nullopt};
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller,
                                             bool, std::function<void()> completion) {
  if (!controller) return;
  presented_ = controller;
  if (auto alert = std::dynamic_pointer_cast<UIAlertController>(controller)) {
    platform::reportEffect(alert->describe());
  } else {
    platform::reportEffect(controller->presentation());
  }
  if (completion) completion();
}
