// The Darwin notify centre: system-wide, name-only, fire-and-forget signals.
//
// A post carries a bare name; observers learn only that it was posted. Posting never blocks.
// To the deliverables a post reports nothing, as on the device (CFNotificationCenterPost-
// Notification); the centre's own post() says when an observer could not be reached for a
// reason other than its process being gone or its queue full (a directory or a socket that
// could not be opened, a send that failed, no memory), and the CF call reports that in its
// effect. Delivery is asynchronous: an observer's callback runs later, on the
// main run loop of the observer's process, also in the posting process itself.
//
// Two forms stand behind this interface: SocketNotifyCenter, which reaches every process that
// shares the device root, and RecordingNotifyCenter, an in-process form for tests. The host (or
// the test) installs one as the process's centre before any deliverable runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"
#include "platform/base/Value.h"
#include "platform/notify/NotifyObservation.h"

namespace platform {

class DarwinNotifyCenter {
 public:
  using Callback = std::function<void(std::string_view name)>;
  using ObserverId = std::uint64_t;

  DarwinNotifyCenter() = default;
  DarwinNotifyCenter(const DarwinNotifyCenter&) = delete;
  DarwinNotifyCenter& operator=(const DarwinNotifyCenter&) = delete;
  virtual ~DarwinNotifyCenter() { endObservations(); }

  // Reaches every observer it can even after a failure; the Error is the first failure's.
  virtual Expected<void> post(std::string_view name) = 0;
  // The callback runs on the main run loop each time `name` is posted, until removed. Ids are
  // unique in the process: no two centres hand out the same one.
  virtual ObserverId addObserver(std::string_view name, Callback callback) = 0;
  virtual void removeObserver(ObserverId id) = 0;

  // addObserver, with the registration owned by what is returned: it ends when that goes. What
  // observes for a while (a command, a session, a test) holds one; registrations meant to last
  // as long as the process need none.
  NotifyObservation observe(std::string_view name, Callback callback);

  // Why the observer receives nothing: its registration could not be made, or was lost and could
  // not be made again. Empty while it receives (always, for a centre that cannot fail).
  virtual std::string registrationError(ObserverId) const { return {}; }
  // Called on the main run loop with the name and the reason when a registration that worked is
  // lost (its directory removed or replaced) and cannot be made again, or when the device root
  // itself has gone from its path: from then on its observers receive nothing (until
  // reopenRoot, for a root that comes back), and registrationError says why. One handler per
  // centre.
  // The Error names the signal as its path.
  using LossHandler = std::function<void(std::string_view name, const Error& error)>;
  virtual void setLossHandler(LossHandler) {}

  // The device root at the centre's path was removed and is there again (made anew, or moved
  // back): the centre takes the directory now there and makes every observer's registration
  // anew beneath it. Observers keep their ids; registrationError tells how each went.
  virtual void reopenRoot() {}

 protected:
  static ObserverId nextObserverId();
  // Observations made on this centre do nothing from now on. Each centre calls it first in its
  // destructor, before its members (and the callbacks they hold) go.
  void endObservations() { self_.reset(); }

 private:
  // What observations refer to; it owns nothing.
  std::shared_ptr<DarwinNotifyCenter> self_;
};

// The process's centre. Until one is installed, a RecordingNotifyCenter serves.
DarwinNotifyCenter& darwinNotifyCenter();
// Installs the process's centre and returns the previous one. Observers registered on the
// previous centre stay with it.
std::unique_ptr<DarwinNotifyCenter> setDarwinNotifyCenter(
    std::unique_ptr<DarwinNotifyCenter> center);

}  // namespace platform

// The CoreFoundation calls, as the deliverables make them. Objects and user information are
// accepted and ignored: the Darwin centre carries names only.
using CFNotificationCenterRef = platform::DarwinNotifyCenter*;
using CFNotificationCallback = void (*)(CFNotificationCenterRef center, void* observer,
                                        std::string_view name, const void* object,
                                        const platform::Dictionary* userInfo);

enum CFNotificationSuspensionBehavior : int {
  CFNotificationSuspensionBehaviorDrop = 1,
  CFNotificationSuspensionBehaviorCoalesce = 2,
  CFNotificationSuspensionBehaviorHold = 3,
  CFNotificationSuspensionBehaviorDeliverImmediately = 4,
};

CFNotificationCenterRef CFNotificationCenterGetDarwinNotifyCenter();

// Posts, then reports a "signal-posted" effect: {"name"} when it went to every observer that
// could be reached, {"name", "ok": false, "error"} when the post failed (the centre's Error, or
// no memory). Nothing is thrown either way.
void CFNotificationCenterPostNotification(CFNotificationCenterRef center, std::string_view name,
                                          const void* object, const platform::Dictionary* userInfo,
                                          bool deliverImmediately);

void CFNotificationCenterAddObserver(CFNotificationCenterRef center, const void* observer,
                                     CFNotificationCallback callback, std::string_view name,
                                     const void* object,
                                     CFNotificationSuspensionBehavior suspensionBehavior);

// Removes the observations made with this observer pointer (for `name`, or all when empty).
void CFNotificationCenterRemoveObserver(CFNotificationCenterRef center, const void* observer,
                                        std::string_view name, const void* object);
