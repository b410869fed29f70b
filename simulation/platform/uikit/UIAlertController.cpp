#include "platform/uikit/UIAlertController.h"

#include "platform/uikit/UIDevice.h"

PLATFORM_OBJC_IMPLEMENT(UIAlertController, UIViewController, [](platform::ObjCClass&) {})

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(
    std::string title, std::string message, long preferredStyle) {
  auto alert = std::make_shared<UIAlertController>();
  alert->title_ = std::move(title);
  alert->message_ = std::move(message);
  alert->style_ = preferredStyle;
  return alert;
}

UIPopoverPresentationController* UIAlertController::popoverPresentationController() {
  if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiomPad) return nullptr;
  if (!popover_) popover_.emplace();
  return &*popover_;
}

platform::effect::AlertPresented UIAlertController::describe() const {
  platform::effect::AlertPresented shown;
  shown.style = style_ == UIAlertControllerStyleActionSheet ? "actionSheet" : "alert";
  shown.title = title_;
  shown.message = message_;
  for (const auto& a : actions_) {
    const char* style = a->style() == UIAlertActionStyleCancel        ? "cancel"
                        : a->style() == UIAlertActionStyleDestructive ? "destructive"
                                                                      : "default";
    shown.actions.push_back({a->title(), style});
  }
  if (preferred_) shown.preferred = preferred_->title();
  if (popover_) {
    const CGRect r = popover_->sourceRect();
    shown.popover = platform::effect::AlertPresented::Popover{
        r.origin.x, r.origin.y, r.size.width, r.size.height,
        static_cast<std::int64_t>(popover_->permittedArrowDirections())};
  }
  return shown;
}
