// Alerts and action sheets: a title, a message, actions in order, a preferred action, and on a
// tablet a popover anchor. Presented by a view controller; the host shows it (an "alert"
// effect) and may answer it by choosing an action, which runs that action's handler.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Effect.h"
#include "platform/uikit/UIAlertAction.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "platform/uikit/UIViewController.h"

enum UIAlertControllerStyle : long {
  UIAlertControllerStyleActionSheet = 0,
  UIAlertControllerStyleAlert = 1,
};

class UIAlertController : public UIViewController {
  PLATFORM_OBJC_CLASS(UIAlertController)
 public:
  static std::shared_ptr<UIAlertController> alertControllerWithTitle(std::string title,
                                                                     std::string message,
                                                                     long preferredStyle);
  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  long preferredStyle() const { return style_; }
  void addAction(std::shared_ptr<UIAlertAction> action) { actions_.push_back(std::move(action)); }
  const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
  std::shared_ptr<UIAlertAction> preferredAction() const { return preferred_; }
  void setPreferredAction(std::shared_ptr<UIAlertAction> action) { preferred_ = std::move(action); }
  // On a tablet an action sheet is shown in a popover; on a phone there is none.
  UIPopoverPresentationController* popoverPresentationController();
  const std::optional<UIPopoverPresentationController>& popover() const { return popover_; }

  // The alert as its effect tells it: style, title, message, actions, preferred, popover.
  platform::effect::AlertPresented describe() const;

 private:
  std::string title_;
  std::string message_;
  long style_ = UIAlertControllerStyleAlert;
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
  std::shared_ptr<UIAlertAction> preferred_;
  std::optional<UIPopoverPresentationController> popover_;
};
