// The in-process notification centre: named notifications posted and delivered synchronously,
// on the posting thread, to the observers registered for that name (and object, if given).
// Observers are held weakly: one that is gone is skipped and forgotten.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSNotification.h"
#include "platform/runtime/NSObject.h"

class NSNotificationCenter {
 public:
  static NSNotificationCenter& defaultCenter();

  // addObserver:selector:name:object:. An empty name matches every name; a null object every
  // sender. The selector gets the NSNotification.
  void addObserver(const platform::id& observer, std::string selector, std::string_view name,
                   const platform::id& object);
  // removeObserver:name:object:; an empty name or null object matches all.
  void removeObserver(const NSObject* observer, std::string_view name, const platform::id& object);
  void postNotificationName(std::string_view name, const platform::id& object);

  // How many live registrations exist for a name (for tests and hosts).
  size_t observerCount(std::string_view name) const;

 private:
  struct Registration {
    std::weak_ptr<NSObject> observer;
    const NSObject* identity;
    std::string selector;
    std::string name;
    std::weak_ptr<NSObject> object;
    bool anyObject;
  };
  std::vector<Registration> registrations_;
};
