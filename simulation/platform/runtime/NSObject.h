// The root of the stand-in's object classes: counted strong references (platform::id), the
// runtime class of each object, selectors sent by name, and key-value reads.
//
// A C++ class joins the runtime with PLATFORM_OBJC_CLASS(Name) in its body and
// PLATFORM_OBJC_IMPLEMENT(Name, Superclass, registerMethods) in one source file; the class then
// registers itself when its module loads. Objects are made with std::make_shared (or
// ObjCClass::createInstance, which also runs init) so that they can hand out references to
// themselves.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/base/Value.h"
#include "platform/runtime/LoadTime.h"
#include "platform/runtime/ObjCClass.h"

// The root class, global as on the device.
class NSObject : public std::enable_shared_from_this<NSObject> {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject() = default;

  static platform::ObjCClass& class_();
  virtual platform::ObjCClass& objcClass() const { return class_(); }

  // The initialiser that runs after construction, once the object can hand out references to
  // itself (register as an observer, be a target). Returns false when the object can't be made.
  // Overrides call the inherited init first.
  virtual bool init() { return true; }

  bool isKindOfClass(const platform::ObjCClass& cls) const {
    return objcClass().isSubclassOfClass(cls);
  }
  bool isMemberOfClass(const platform::ObjCClass& cls) const { return &objcClass() == &cls; }
  // Whether a message of that name would be answered. An object may answer differently from
  // its class (a window that does not support a tint).
  virtual bool respondsToSelector(std::string_view selector) const {
    return objcClass().instancesRespondToSelector(selector);
  }
  // Sends a message with no or one object argument. Returns false when nothing answers.
  bool performSelector(std::string_view selector, const platform::id& argument = nullptr);

  // Key-value read (valueForKey:); nothing for a key the object does not know.
  virtual platform::Value valueForKey(std::string_view key) const;

  platform::id self() { return shared_from_this(); }
};

namespace platform {

// Adapts a member function taking nothing or one object into a runtime method.
template <typename T>
IMP methodOf(void (T::*fn)()) {
  return [fn](NSObject& self, const id&) { (static_cast<T&>(self).*fn)(); };
}
template <typename T>
IMP methodOf(void (T::*fn)(const id&)) {
  return [fn](NSObject& self, const id& arg) { (static_cast<T&>(self).*fn)(arg); };
}

namespace detail {
template <typename T>
ObjCClass::Factory factoryFor() {
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    return []() -> id {
      auto object = std::make_shared<T>();
      if (!object->init()) return nullptr;
      return object;
    };
  } else {
    return nullptr;
  }
}
struct ClassRegistrar {
  explicit ClassRegistrar(ObjCClass& cls) { ObjCClass::registerClass(cls); }
};
}  // namespace detail

}  // namespace platform

#define PLATFORM_OBJC_CLASS(Name)         \
 public:                                  \
  static ::platform::ObjCClass& class_(); \
  ::platform::ObjCClass& objcClass() const override { return class_(); }

// registerMethods: a callable taking ObjCClass& that adds the class's selector methods.
#define PLATFORM_OBJC_IMPLEMENT(Name, Superclass, registerMethods)                      \
  ::platform::ObjCClass& Name::class_() {                                               \
    static ::platform::ObjCClass cls = [] {                                             \
      return ::platform::ObjCClass(#Name, &Superclass::class_(),                        \
                                   ::platform::detail::factoryFor<Name>());             \
    }();                                                                                \
    static const bool methodsAdded = (registerMethods(cls), true);                      \
    (void)methodsAdded;                                                                 \
    return cls;                                                                         \
  }                                                                                     \
  namespace {                                                                           \
  const bool registered_##Name =                                                        \
      ::platform::atLoad([] { ::platform::ObjCClass::registerClass(Name::class_()); }); \
  }
