#include "platform/runtime/NSObject.h"

namespace platform {
namespace {
const detail::ClassRegistrar registrarNSObject{NSObject::class_()};
}
}  // namespace platform

platform::ObjCClass& NSObject::class_() {
  static platform::ObjCClass cls("NSObject", nullptr, platform::detail::factoryFor<NSObject>());
  return cls;
}

bool NSObject::performSelector(std::string_view selector, const platform::id& argument) {
  if (!respondsToSelector(selector)) return false;
  const platform::IMP* imp = objcClass().methodFor(selector);
  if (!imp || !*imp) return false;
  platform::IMP call = *imp;  // the method may replace itself while it runs
  call(*this, argument);
  return true;
}

platform::Value NSObject::valueForKey(std::string_view) const { return {}; }
