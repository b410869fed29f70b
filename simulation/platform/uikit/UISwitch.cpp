/*
 * Stores switch tints by container list in one shared map and resolves them from a class up
 * through its superclasses.
 */
#include "platform/uikit/UISwitch.h"

std::map<std::vector<const platform::ObjCClass*>, UISwitchAppearance>& UISwitch::proxies() {
  static std::map<std::vector<const platform::ObjCClass*>, UISwitchAppearance> map;
  return map;
}

UISwitchAppearance& UISwitch::appearanceWhenContainedInInstancesOfClasses(
    const std::vector<const platform::ObjCClass*>& containers) {
  return proxies()[containers];
}

std::optional<UIColor> UISwitch::onTintColorInside(const platform::ObjCClass& container) {
  for (const platform::ObjCClass* c = &container; c; c = c->superclass()) {
    auto it = proxies().find({c});
    // Asking for a proxy creates it without a tint, so an untinted entry is passed over and the
    // search goes on upwards.
    if (it != proxies().end() && it->second.onTintColor()) return it->second.onTintColor();
  }
  return std::nullopt;
}
