#include "platform/runtime/ObjCClass.h"

namespace platform {
namespace {

std::map<std::string, ObjCClass*, std::less<>>& registry() {
  static std::map<std::string, ObjCClass*, std::less<>> classes;
  return classes;
}

}  // namespace

ObjCClass::ObjCClass(std::string name, ObjCClass* superclass, Factory factory)
    : name_(std::move(name)), superclass_(superclass), factory_(std::move(factory)) {}

bool ObjCClass::isSubclassOfClass(const ObjCClass& other) const {
  for (const ObjCClass* c = this; c; c = c->superclass_) {
    if (c == &other) return true;
  }
  return false;
}

id ObjCClass::createInstance() const { return factory_ ? factory_() : nullptr; }

bool ObjCClass::addMethod(std::string_view selector, IMP imp, std::string_view types) {
  if (methods_.find(selector) != methods_.end()) return false;
  methods_.emplace(std::string(selector), Method{std::move(imp), std::string(types)});
  return true;
}

IMP ObjCClass::replaceMethod(std::string_view selector, IMP imp, std::string_view types) {
  const IMP* previous = methodFor(selector);
  IMP old = previous ? *previous : IMP{};
  methods_.insert_or_assign(std::string(selector), Method{std::move(imp), std::string(types)});
  return old;
}

const IMP* ObjCClass::methodFor(std::string_view selector) const {
  for (const ObjCClass* c = this; c; c = c->superclass_) {
    auto it = c->methods_.find(selector);
    if (it != c->methods_.end()) return &it->second.imp;
  }
  return nullptr;
}

void ObjCClass::registerClass(ObjCClass& cls) { registry().emplace(cls.name(), &cls); }

ObjCClass* ObjCClass::named(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace platform
