// A table view, as far as the panes use it: a scroll view with a content inset and offset.
// Rows are the list controller's business (PSListController).
#pragma once

#include "uikit/UIView.h"

class UITableView : public UIView {
  PLATFORM_OBJC_CLASS(UITableView)
 public:
  UIEdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(UIEdgeInsets insets) { contentInset_ = insets; }
  CGPoint contentOffset() const { return contentOffset_; }
  void setContentOffset(CGPoint offset) { contentOffset_ = offset; }

 private:
  UIEdgeInsets contentInset_;
  CGPoint contentOffset_;
};
