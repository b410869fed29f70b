// Where an action sheet's popover points on a tablet: a source view or rectangle and the arrows
// it may use.
#pragma once

#include <memory>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIView.h"

enum UIPopoverArrowDirection : unsigned long {
  UIPopoverArrowDirectionUp = 1 << 0,
  UIPopoverArrowDirectionDown = 1 << 1,
  UIPopoverArrowDirectionLeft = 1 << 2,
  UIPopoverArrowDirectionRight = 1 << 3,
  UIPopoverArrowDirectionAny = 15,
  UIPopoverArrowDirectionUnknown = ~0ul,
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
