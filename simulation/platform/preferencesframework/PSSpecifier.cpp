#include "platform/preferencesframework/PSSpecifier.h"

PLATFORM_OBJC_IMPLEMENT(PSSpecifier, NSObject, [](platform::ObjCClass&) {})

std::shared_ptr<PSSpecifier> PSSpecifier::preferenceSpecifierNamed(
    std::string name, const platform::id& target, std::string setter, std::string getter,
    platform::ObjCClass* detail, long cell, platform::ObjCClass* edit) {
  auto s = std::make_shared<PSSpecifier>();
  s->fill(std::move(name), target, std::move(setter), std::move(getter), detail, cell, edit);
  return s;
}

void PSSpecifier::fill(std::string name, const platform::id& target, std::string setter,
                       std::string getter, platform::ObjCClass* detail, long cell,
                       platform::ObjCClass* edit) {
  PSSpecifier* s = this;
  s->name_ = std::move(name);
  s->target_ = target;
  s->setter_ = std::move(setter);
  s->getter_ = std::move(getter);
  s->detail_ = detail;
  s->cellType_ = cell;
  s->edit_ = edit;
}

std::shared_ptr<PSSpecifier> PSSpecifier::emptyGroupSpecifier() {
  return preferenceSpecifierNamed("", nullptr, "", "", nullptr, PSGroupCell, nullptr);
}

std::shared_ptr<PSSpecifier> PSSpecifier::groupSpecifierWithName(std::string name) {
  return preferenceSpecifierNamed(std::move(name), nullptr, "", "", nullptr, PSGroupCell, nullptr);
}

void PSSpecifier::setProperty(PSProperty value, std::string_view key) {
  properties_.insert_or_assign(std::string(key), std::move(value));
}

const PSProperty* PSSpecifier::propertyForKey(std::string_view key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

platform::Value PSSpecifier::valueForProperty(std::string_view key) const {
  const PSProperty* p = propertyForKey(key);
  if (!p || !std::holds_alternative<platform::Value>(*p)) return {};
  return std::get<platform::Value>(*p);
}

std::string PSSpecifier::textProperty(std::string_view key) const {
  platform::Value v = valueForProperty(key);
  return v.isString() ? v.asString() : std::string();
}

platform::ObjCClass* PSSpecifier::classProperty(std::string_view key) const {
  const PSProperty* p = propertyForKey(key);
  if (!p || !std::holds_alternative<platform::ObjCClass*>(*p)) return nullptr;
  return std::get<platform::ObjCClass*>(*p);
}

std::string PSSpecifier::identifier() const {
  std::string key = textProperty("key");
  return key.empty() ? name_ : key;
}

void PSSpecifier::setValues(std::vector<platform::Value> values, std::vector<std::string> titles) {
  values_ = std::move(values);
  titles_ = std::move(titles);
}
