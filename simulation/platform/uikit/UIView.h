// Views: a frame, an autoresizing mask, subviews in back-to-front order, layout constraints and
// gesture recognisers. layoutSubviews is sent through the class runtime, so that a hook on it
// (the code-injection layer's) runs as on the device.
//
// Main thread only. A view holds its subviews strongly and its superview weakly.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITraitCollection.h"

class UIGestureRecognizer;

enum UIViewAutoresizing : unsigned long {
  UIViewAutoresizingNone = 0,
  UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
  UIViewAutoresizingFlexibleWidth = 1 << 1,
  UIViewAutoresizingFlexibleRightMargin = 1 << 2,
  UIViewAutoresizingFlexibleTopMargin = 1 << 3,
  UIViewAutoresizingFlexibleHeight = 1 << 4,
  UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

class UIView : public NSObject {
  PLATFORM_OBJC_CLASS(UIView)
 public:
  UIView() = default;
  explicit UIView(CGRect frame) : frame_(frame) {}
  template <typename T = UIView>
  static std::shared_ptr<T> make(CGRect frame = {}) {
    auto view = std::make_shared<T>();
    view->setFrame(frame);
    return view;
  }

  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame) { frame_ = frame; }
  CGRect bounds() const { return CGRect{{0, 0}, frame_.size}; }
  unsigned long autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned long mask) { autoresizingMask_ = mask; }
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }
  std::optional<UIColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = color; }

  // Back to front.
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  std::shared_ptr<UIView> superview() const { return superview_.lock(); }
  void addSubview(const std::shared_ptr<UIView>& view);
  void sendSubviewToBack(const std::shared_ptr<UIView>& view);
  void bringSubviewToFront(const std::shared_ptr<UIView>& view);
  void removeFromSuperview();

  const std::vector<NSLayoutConstraint>& constraints() const { return constraints_; }
  void addConstraint(NSLayoutConstraint constraint) {
    constraints_.push_back(std::move(constraint));
  }

  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
    return recognizers_;
  }
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

  // Sends layoutSubviews through the runtime (hooks included).
  void layoutIfNeeded();
  // The view's own layout step; subclasses override and call the inherited one first.
  virtual void layoutSubviews() {}

  // Resigns any first responder inside the view; answers whether one did (the stand-in has no
  // keyboard, so it reports the request and answers true).
  virtual bool endEditing(bool force);
  // How many times endEditing was asked of this view, for hosts that show it.
  int endEditingCount() const { return endEditingCount_; }

  virtual UITraitCollection traitCollection() const { return UITraitCollection::current(); }

 private:
  CGRect frame_;
  unsigned long autoresizingMask_ = UIViewAutoresizingNone;
  bool translatesMask_ = true;
  std::optional<UIColor> backgroundColor_;
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::weak_ptr<UIView> superview_;
  std::vector<NSLayoutConstraint> constraints_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
  int endEditingCount_ = 0;
};
