// The small class runtime: what C++ virtuals cannot do on their own.
//
// Classes are known by name (cell classes, link targets and principal classes are named in
// text), can be created by name, answer selectors by name (target and action, "answers a
// selector"), can gain methods at run time (class_addMethod) and can have a method replaced
// while the original is kept (the hook of the code-injection layer).
//
// A method here takes the receiver and at most one object argument, which covers target-action
// and the hooked methods; everything else is an ordinary C++ virtual. All of it runs on the
// main thread; classes register themselves while their module loads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class NSObject;

namespace platform {

using id = std::shared_ptr<NSObject>;
using IMP = std::function<void(NSObject& self, const id& argument)>;

class ObjCClass {
 public:
  using Factory = std::function<id()>;

  ObjCClass(std::string name, ObjCClass* superclass, Factory factory);
  ObjCClass(const ObjCClass&) = delete;
  ObjCClass& operator=(const ObjCClass&) = delete;

  const std::string& name() const { return name_; }
  ObjCClass* superclass() const { return superclass_; }
  bool isSubclassOfClass(const ObjCClass& other) const;

  // [[cls alloc] init]; nullptr for a class that can't be made without arguments.
  id createInstance() const;

  // class_addMethod: adds the method unless this class itself already has one of that name
  // (an inherited one is overridden). Returns whether it was added.
  bool addMethod(std::string_view selector, IMP imp, std::string_view types);
  // Replaces this class's method and returns the implementation that answered before (this
  // class's own or an inherited one; empty when none did).
  IMP replaceMethod(std::string_view selector, IMP imp, std::string_view types);
  // The implementation that answers selector, searching superclasses; nullptr when none.
  const IMP* methodFor(std::string_view selector) const;
  bool instancesRespondToSelector(std::string_view selector) const {
    return methodFor(selector) != nullptr;
  }

  // Adds the class to the process's registry, so named() finds it. The first of a name wins.
  static void registerClass(ObjCClass& cls);
  // objc_getClass; nullptr when no loaded module has the class.
  static ObjCClass* named(std::string_view name);

 private:
  struct Method {
    IMP imp;
    std::string types;
  };
  std::string name_;
  ObjCClass* superclass_;
  Factory factory_;
  std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace platform

// Runtime calls under their platform names.
inline platform::ObjCClass* objc_getClass(std::string_view name) {
  return platform::ObjCClass::named(name);
}
inline bool class_addMethod(platform::ObjCClass* cls, std::string_view selector, platform::IMP imp,
                            std::string_view types) {
  return cls && cls->addMethod(selector, std::move(imp), types);
}
