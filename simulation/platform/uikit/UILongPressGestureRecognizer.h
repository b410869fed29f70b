// A recogniser of a press held for a while, with the press's duration and taps before it.
#pragma once

#include "platform/uikit/UIGestureRecognizer.h"

class UILongPressGestureRecognizer : public UIGestureRecognizer {
  PLATFORM_OBJC_CLASS(UILongPressGestureRecognizer)
 public:
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  long numberOfTapsRequired() const { return numberOfTapsRequired_; }
  void setNumberOfTapsRequired(long taps) { numberOfTapsRequired_ = taps; }

 private:
  double minimumPressDuration_ = 0.5;
  long numberOfTapsRequired_ = 0;
};
