#include "platform/activator/LAActivator.h"

LAActivator& LAActivator::sharedInstance() {
  static LAActivator activator;
  return activator;
}

void LAActivator::registerListener(const std::shared_ptr<NSObject>& listener, std::string name) {
  listeners_.insert_or_assign(std::move(name), listener);
}

LAListener* LAActivator::listenerForName(std::string_view name) const {
  auto it = listeners_.find(name);
  return it == listeners_.end() ? nullptr : dynamic_cast<LAListener*>(it->second.get());
}
