// The base of the Preferences framework's view controllers; a pane that is not a list of rows
// derives from it directly.
#pragma once

#include "platform/uikit/Geometry.h"
#include "platform/uikit/UIViewController.h"

class PSViewController : public UIViewController {
  PLATFORM_OBJC_CLASS(PSViewController)
 public:
  // initForContentSize:. Returns false when the controller can't be made.
  virtual bool initForContentSize(CGSize size) {
    contentSize_ = size;
    return true;
  }
  CGSize contentSize() const { return contentSize_; }

 private:
  CGSize contentSize_{375, 667};
};
