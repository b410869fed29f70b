#include "platform/preferencesframework/PSTextFieldSpecifier.h"

#include <utility>

PLATFORM_OBJC_IMPLEMENT(PSTextFieldSpecifier, PSSpecifier, [](platform::ObjCClass&) {})

std::shared_ptr<PSTextFieldSpecifier> PSTextFieldSpecifier::preferenceSpecifierNamed(
    std::string name, const platform::id& target, std::string setter, std::string getter,
    platform::ObjCClass* detail, long cell, platform::ObjCClass* edit) {
  auto s = std::make_shared<PSTextFieldSpecifier>();
  s->fill(std::move(name), target, std::move(setter), std::move(getter), detail, cell, edit);
  return s;
}
