// One posted notification: its name and the object it is about.
#pragma once

#include <string>
#include <utility>

#include "platform/runtime/NSObject.h"

class NSNotification : public NSObject {
  PLATFORM_OBJC_CLASS(NSNotification)
 public:
  NSNotification() = default;
  NSNotification(std::string name, platform::id object)
      : name_(std::move(name)), object_(std::move(object)) {}
  const std::string& name() const { return name_; }
  const platform::id& object() const { return object_; }

 private:
  std::string name_;
  platform::id object_;
};
