// An event the dispatcher hands to a listener; the listener marks it handled.
#pragma once

#include "platform/runtime/NSObject.h"

class LAEvent : public NSObject {
  PLATFORM_OBJC_CLASS(LAEvent)
 public:
  bool isHandled() const { return handled_; }
  void setHandled(bool handled) { handled_ = handled; }

 private:
  bool handled_ = false;
};
