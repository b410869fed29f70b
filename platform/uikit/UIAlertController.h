// Alerts and action sheets: a title, a message, actions in order, a preferred action, and on a
// tablet a popover anchor. Presented by a view controller; the host shows it (an "alert"
// effect) and may answer it by choosing an action, which runs that action's handler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIViewController.h"

enum UIAlertControllerStyle : long {
  UIAlertControllerStyleActionSheet = 0,
  UIAlertControllerStyleAlert = 1,
};

enum UIAlertActionStyle : long {
  UIAlertActionStyleDefault = 0,
  UIAlertActionStyleCancel = 1,
  UIAlertActionStyleDestructive = 2,
};

enum UIPopoverArrowDirection : unsigned long {
  UIPopoverArrowDirectionUp = 1 << 0,
  UIPopoverArrowDirectionDown = 1 << 1,
  UIPopoverArrowDirectionLeft = 1 << 2,
  UIPopoverArrowDirectionRight = 1 << 3,
  UIPopoverArrowDirectionAny = 15,
  UIPopoverArrowDirectionUnknown = ~0ul,
};

class UIAlertAction {
 public:
  using Handler = std::function<void(const std::shared_ptr<UIAlertAction>&)>;
  static std::shared_ptr<UIAlertAction> actionWithTitle(std::string title, long style,
                                                        Handler handler);
  const std::string& title() const { return title_; }
  long style() const { return style_; }
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  long style_ = UIAlertActionStyleDefault;
  Handler handler_;
};

class UIPopoverPresentationController {
 public:
  std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
  void setSourceView(const std::shared_ptr<UIView>& view) { sourceView_ = view; }
  CGRect sourceRect() const { return sourceRect_; }
  void setSourceRect(CGRect rect) { sourceRect_ = rect; }
  unsigned long permittedArrowDirections() const { return arrows_; }
  void setPermittedArrowDirections(unsigned long arrows) { arrows_ = arrows; }
  // Whether the presenter set an anchor (a source view or rectangle).
  bool anchored() const { return anchored_ || !sourceView_.expired(); }
  void markAnchored() { anchored_ = true; }

 private:
  std::weak_ptr<UIView> sourceView_;
  CGRect sourceRect_;
  unsigned long arrows_ = UIPopoverArrowDirectionAny;
  bool anchored_ = false;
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

  // The alert as an effect's fields: style, title, message, actions, preferred, popover.
  platform::Dictionary describe() const;

 private:
  std::string title_;
  std::string message_;
  long style_ = UIAlertControllerStyleAlert;
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
  std::shared_ptr<UIAlertAction> preferred_;
  std::optional<UIPopoverPresentationController> popover_;
};
