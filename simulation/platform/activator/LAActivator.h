// The event dispatcher: listeners registered by name, found by name to hand them events.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/activator/LAEvent.h"
#include "platform/activator/LAListener.h"
#include "platform/runtime/NSObject.h"

class LAActivator {
 public:
  static LAActivator& sharedInstance();
  // Keeps the listener for the life of the process.
  void registerListener(const std::shared_ptr<NSObject>& listener, std::string name);
  LAListener* listenerForName(std::string_view name) const;

 private:
  std::map<std::string, std::shared_ptr<NSObject>, std::less<>> listeners_;
};
