// Switches, as far as the panes colour them: the appearance proxy restricted to instances
// contained in a class (appearanceWhenContainedInInstancesOfClasses:), holding an on-tint.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/runtime/ObjCClass.h"
#include "platform/uikit/UIColor.h"

class UISwitchAppearance {
 public:
  std::optional<UIColor> onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<UIColor> color) { onTint_ = color; }

 private:
  std::optional<UIColor> onTint_;
};

class UISwitch {
 public:
  static UISwitchAppearance& appearanceWhenContainedInInstancesOfClasses(
      const std::vector<const platform::ObjCClass*>& containers);
  // The on-tint a switch inside an instance of `container` takes (its class or a superclass's
  // proxy); nullopt: the platform's default.
  static std::optional<UIColor> onTintColorInside(const platform::ObjCClass& container);

 private:
  static std::map<std::vector<const platform::ObjCClass*>, UISwitchAppearance>& proxies();
};
