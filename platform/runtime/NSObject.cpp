#include "runtime/NSObject.h"

namespace platform {

ObjCClass& NSObject::class_() {
  static ObjCClass cls("NSObject", nullptr, detail::factoryFor<NSObject>());
  return cls;
}

namespace {
const detail::ClassRegistrar registrarNSObject{NSObject::class_()};
}

bool NSObject::performSelector(std::string_view selector, const id& argument) {
  if (!respondsToSelector(selector)) return false;
  const IMP* imp = objcClass().methodFor(selector);
  if (!imp || !*imp) return false;
  IMP call = *imp;  // the method may replace itself while it runs
  call(*this, argument);
  return true;
}

Value NSObject::valueForKey(std::string_view) const { return {}; }

}  // namespace platform
