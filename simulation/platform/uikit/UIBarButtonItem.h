// A navigation bar button: a title, a style, and a target and action that a tap sends.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/NSObject.h"

enum UIBarButtonItemStyle : long {
  UIBarButtonItemStylePlain = 0,
  UIBarButtonItemStyleDone = 2,
};

enum UIBarButtonSystemItem : long {
  UIBarButtonSystemItemTrash = 16,
};

class UIBarButtonItem : public NSObject {
  PLATFORM_OBJC_CLASS(UIBarButtonItem)
 public:
  // initWithTitle:style:target:action:. The target is held weakly.
  static std::shared_ptr<UIBarButtonItem> withTitle(std::string title, long style,
                                                    const platform::id& target, std::string action);
  // initWithBarButtonSystemItem:target:action:.
  static std::shared_ptr<UIBarButtonItem> withSystemItem(long systemItem,
                                                         const platform::id& target,
                                                         std::string action);

  const std::string& title() const { return title_; }
  long style() const { return style_; }
  long systemItem() const { return systemItem_; }  // -1 for a titled item
  platform::id target() const { return target_.lock(); }
  const std::string& action() const { return action_; }

  // The user taps the button: the action goes to the target, with the item as sender.
  bool tap();

 private:
  std::string title_;
  long style_ = UIBarButtonItemStylePlain;
  long systemItem_ = -1;
  std::weak_ptr<NSObject> target_;
  std::string action_;
};
