/*
 * Maintains the view tree and the gesture recogniser lists, where each link has two ends: a strong
 * entry in the owner's list and a weak pointer back. Adding detaches from the previous owner
 * first, so a child has one owner at a time.
 */
#include "platform/uikit/UIView.h"

#include <algorithm>

#include "platform/uikit/UIGestureRecognizer.h"

PLATFORM_OBJC_IMPLEMENT(UIView, NSObject, [](platform::ObjCClass& c) {
  // Registered so that performSelector can find it; the call inside is virtual, so a subclass's
  // override runs.
  c.addMethod(
      "layoutSubviews",
      [](NSObject& self, const platform::id&) { static_cast<UIView&>(self).layoutSubviews(); },
      "v@:");
})

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
  if (!view || view.get() == this) return;
  // Adding a view that is already here moves it to the front, since it is removed and then
  // appended.
  view->removeFromSuperview();
  subviews_.push_back(view);
  // shared_from_this needs a shared_ptr owner, so subviews can't be added from a constructor.
  view->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  // Rotating keeps the others in order: sending c back in [a, b, c] gives [c, a, b].
  std::rotate(subviews_.begin(), it, it + 1);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  // The mirror case: bringing a forward in [a, b, c] gives [b, c, a].
  std::rotate(it, it + 1, subviews_.end());
}

void UIView::removeFromSuperview() {
  auto parent = superview_.lock();
  if (!parent) return;
  auto& siblings = parent->subviews_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const auto& v) { return v.get() == this; }),
                 siblings.end());
  superview_.reset();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  if (!recognizer) return;
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  // Must come before setView below, because the removal clears the recogniser's view.
  if (auto previous = recognizer->view()) previous->removeGestureRecognizer(recognizer);
  recognizers_.push_back(recognizer);
  recognizer->setView(std::static_pointer_cast<UIView>(shared_from_this()));
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
  if (it == recognizers_.end()) return;
  (*it)->setView(nullptr);
  recognizers_.erase(it);
}

// Goes by selector, not by a direct call, which would bypass hooks.
void UIView::layoutIfNeeded() { performSelector("layoutSubviews"); }

bool UIView::endEditing(bool) {
  ++endEditingCount_;
  return true;
}
