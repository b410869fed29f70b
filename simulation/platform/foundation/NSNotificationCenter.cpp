/*
 * Keeps a list of registrations in the order they were made and delivers each post by calling the
 * matching observers' selectors before the post returns. Observers and sender objects are held
 * weakly, so registering keeps neither alive.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter center;
  return center;
}

void NSNotificationCenter::addObserver(const platform::id& observer, std::string selector,
                                       std::string_view name, const platform::id& object) {
  if (!observer) return;
  // anyObject is stored because an expired weak object also locks to null: without it, a
  // registration for one sender could not be told from one for every sender.
  registrations_.push_back(Registration{observer, observer.get(), std::move(selector),
                                        std::string(name), object, object == nullptr});
}

void NSNotificationCenter::removeObserver(const NSObject* observer, std::string_view name,
                                          const platform::id& object) {
  std::erase_if(registrations_, [&](const Registration& r) {
    // Compares the raw pointer, which still matches once the weak reference has expired, as when
    // an observer unregisters from its destructor.
    return r.identity == observer && (name.empty() || r.name == name) &&
           (!object || r.object.lock() == object);
  });
}

void NSNotificationCenter::postNotificationName(std::string_view name, const platform::id& object) {
  // Drop registrations whose observer is gone, then deliver to a snapshot: an observer may add
  // or remove registrations while it handles the notification.
  std::erase_if(registrations_, [](const Registration& r) { return r.observer.expired(); });
  std::vector<Registration> targets;
  for (const auto& r : registrations_) {
    if ((r.name.empty() || r.name == name) && (r.anyObject || r.object.lock() == object)) {
      targets.push_back(r);
    }
  }
  if (targets.empty()) return;
  auto note = std::make_shared<NSNotification>(std::string(name), object);
  for (const auto& r : targets) {
    // The lock keeps the observer alive through its own call; one destroyed by an earlier handler
    // is skipped.
    if (auto observer = r.observer.lock()) observer->performSelector(r.selector, note);
  }
}

size_t NSNotificationCenter::observerCount(std::string_view name) const {
  return std::count_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
    return !r.observer.expired() && r.name == name;
  });
}
