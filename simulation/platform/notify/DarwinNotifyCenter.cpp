/*
 * Holds the process's one notify centre and carries the CF-style calls over to it. A centre knows
 * its observers by id, while CF callers name them by pointer and name, so a table here maps one to
 * the other. Adding and removing through CF must keep that table and the centre in step, and
 * installing another centre drops the old one's entries.
 */
#include "platform/notify/DarwinNotifyCenter.h"

#include <atomic>
#include <map>
#include <new>
#include <tuple>

#include "platform/base/Effects.h"
#include "platform/notify/RecordingNotifyCenter.h"

namespace {

// CF identifies an observation by (centre, observer pointer, name).
using ObservationKey = std::tuple<CFNotificationCenterRef, const void*, std::string>;
struct Observation {
  platform::DarwinNotifyCenter::ObserverId id;
  CFNotificationCallback callback;
};
// A multimap, since one observer may register several callbacks for the same name, each with its
// own id.
std::multimap<ObservationKey, Observation>& observations() {
  static std::multimap<ObservationKey, Observation> map;
  return map;
}

}  // namespace

namespace platform {
namespace {

// Starts with a centre in place, and setDarwinNotifyCenter never leaves it null, so
// darwinNotifyCenter can dereference it unchecked.
std::unique_ptr<DarwinNotifyCenter>& centerStorage() {
  static std::unique_ptr<DarwinNotifyCenter> center = std::make_unique<RecordingNotifyCenter>();
  return center;
}

}  // namespace

DarwinNotifyCenter::ObserverId DarwinNotifyCenter::nextObserverId() {
  // Starts at 1 because NotifyObservation uses 0 for no registration. Relaxed order is enough: the
  // ids need only differ.
  static std::atomic<ObserverId> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

NotifyObservation DarwinNotifyCenter::observe(std::string_view name, Callback callback) {
  // The deleter does nothing because the centre is owned elsewhere. This pointer exists so that
  // observations can hold weak references, which expire when endObservations resets it.
  if (!self_) self_ = std::shared_ptr<DarwinNotifyCenter>(this, [](DarwinNotifyCenter*) {});
  const ObserverId id = addObserver(name, std::move(callback));
  return NotifyObservation(self_, id);
}

DarwinNotifyCenter& darwinNotifyCenter() { return *centerStorage(); }

std::unique_ptr<DarwinNotifyCenter> setDarwinNotifyCenter(
    std::unique_ptr<DarwinNotifyCenter> center) {
  auto previous = std::move(centerStorage());
  // Registrations made through CF belong to the centre they were made on.
  std::erase_if(observations(),
                [&](const auto& entry) { return std::get<0>(entry.first) == previous.get(); });
  // A null argument installs a fresh recording centre.
  centerStorage() = center ? std::move(center) : std::make_unique<RecordingNotifyCenter>();
  return previous;
}

}  // namespace platform

CFNotificationCenterRef CFNotificationCenterGetDarwinNotifyCenter() {
  return &platform::darwinNotifyCenter();
}

void CFNotificationCenterPostNotification(CFNotificationCenterRef center, std::string_view name,
                                          const void*, const platform::Dictionary*, bool) {
  if (!center) return;
  platform::Expected<void> posted;
  try {
    posted = center->post(name);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes a failed post, so it is reported below like any other failure.
    posted = platform::Error{std::string(), "out of memory"};
  }
  // Building the effect allocates too; if that fails, the loss is noted and the exception stops
  // here.
  try {
    platform::reportEffect(platform::effect::SignalPosted{
        std::string(name), posted.hasValue(), posted ? std::string() : posted.error().reason});
  } catch (const std::bad_alloc&) {
    platform::noteEffectLost();
  }
}

void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callback, std::string_view name,
                                     const void*, CFNotificationSuspensionBehavior) {
  if (!center || !callback) return;
  // The same observer, callback and name registered again is one registration, as in CF.
  auto& map = observations();
  auto range = map.equal_range(ObservationKey{center, observer, std::string(name)});
  for (auto it = range.first; it != range.second; ++it) {
    // The key leaves the callback out, so it is compared here: the same observer and name with a
    // second callback adds a second registration.
    if (it->second.callback == callback) return;
  }
  // The observer is captured as a bare pointer and not kept alive, so a callback that uses it
  // needs it to outlive the registration.
  auto id = center->addObserver(name, [center, observer, callback](std::string_view posted) {
    callback(center, const_cast<void*>(observer), posted, nullptr, nullptr);
  });
  map.emplace(ObservationKey{center, observer, std::string(name)}, Observation{id, callback});
}

void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer,
                                        std::string_view name, const void*) {
  if (!center) return;
  auto& map = observations();
  for (auto it = map.begin(); it != map.end();) {
    const auto& [c, o, n] = it->first;
    if (c == center && o == observer && (name.empty() || n == name)) {
      center->removeObserver(it->second.id);
      // erase returns the next entry, so the walk goes on safely after a removal.
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}
