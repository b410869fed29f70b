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

platform::Dictionary UIAlertController::describe() const {
  using platform::Value;
  platform::Array actions;
  for (const auto& a : actions_) {
    const char* style = a->style() == UIAlertActionStyleCancel        ? "cancel"
                        : a->style() == UIAlertActionStyleDestructive ? "destructive"
                                                                      : "default";
    actions.push_back(platform::Dictionary{{"title", Value(a->title())}, {"style", Value(style)}});
  }
  Value popover;
  if (popover_) {
    const CGRect r = popover_->sourceRect();
    popover = platform::Dictionary{
        {"x", Value(r.origin.x)},
        {"y", Value(r.origin.y)},
        {"width", Value(r.size.width)},
        {"height", Value(r.size.height)},
        {"arrows", Value(static_cast<std::int64_t>(popover_->permittedArrowDirections()))}};
  }
  return {{"style", Value(style_ == UIAlertControllerStyleActionSheet ? "actionSheet" : "alert")},
          {"title", Value(title_)},
          {"message", message_.empty() ? Value() : Value(message_)},
          {"actions", Value(std::move(actions))},
          {"preferred", preferred_ ? Value(preferred_->title()) : Value()},
          {"popover", std::move(popover)}};
}
