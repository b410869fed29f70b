// Gesture recognisers: a target and action, a state the host drives, and the view they sit on.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime/NSObject.h"

class UIView;

enum UIGestureRecognizerState : long {
  UIGestureRecognizerStatePossible = 0,
  UIGestureRecognizerStateBegan = 1,
  UIGestureRecognizerStateChanged = 2,
  UIGestureRecognizerStateEnded = 3,
  UIGestureRecognizerStateCancelled = 4,
  UIGestureRecognizerStateFailed = 5,
};

class UIGestureRecognizer : public NSObject {
  PLATFORM_OBJC_CLASS(UIGestureRecognizer)
 public:
  // initWithTarget:action:. The target is held weakly, as on the device.
  void initWithTarget(const platform::id& target, std::string action) {
    target_ = target;
    action_ = std::move(action);
  }
  platform::id target() const { return target_.lock(); }
  const std::string& action() const { return action_; }
  long state() const { return state_; }
  void setState(long state) { state_ = state; }
  platform::id delegate() const { return delegate_.lock(); }
  void setDelegate(const platform::id& delegate) { delegate_ = delegate; }
  std::shared_ptr<UIView> view() const { return view_.lock(); }
  void setView(const std::shared_ptr<UIView>& view) { view_ = view; }

  // The host recognises a gesture: sets the state and sends the action to the target.
  void fire(long state);

 private:
  std::weak_ptr<NSObject> target_;
  std::string action_;
  long state_ = UIGestureRecognizerStatePossible;
  std::weak_ptr<NSObject> delegate_;
  std::weak_ptr<UIView> view_;
};
