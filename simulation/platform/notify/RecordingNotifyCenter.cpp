/*
 * Records each posted name at once and queues its delivery on the main run loop. Ids link the two
 * steps: a post picks its targets, and the queued task looks each one up again before calling it.
 */
#include "platform/notify/RecordingNotifyCenter.h"

#include "platform/dispatch/RunLoop.h"

namespace platform {

Expected<void> RecordingNotifyCenter::post(std::string_view name) {
  posted_.emplace_back(name);
  // Deliver later, on the loop, to the observers registered when it was posted and still there.
  std::vector<ObserverId> targets;
  for (const auto& [id, observer] : observers_) {
    if (observer.name == name) targets.push_back(id);
  }
  if (targets.empty()) return {};
  RunLoop::main().post([this, alive = std::weak_ptr<bool>(alive_), targets = std::move(targets),
                        name = std::string(name)] {
    // Must come before any use of observers_: the captured this may be gone by now.
    if (alive.expired()) return;
    for (auto id : targets) {
      auto it = observers_.find(id);
      if (it == observers_.end()) continue;
      // Copied because the callback may remove its own observer, which would destroy the stored
      // function while it runs.
      Callback callback = it->second.callback;
      callback(name);
    }
  });
  return {};
}

DarwinNotifyCenter::ObserverId RecordingNotifyCenter::addObserver(std::string_view name,
                                                                  Callback callback) {
  ObserverId id = nextObserverId();
  observers_.emplace(id, Observer{std::string(name), std::move(callback)});
  return id;
}

void RecordingNotifyCenter::removeObserver(ObserverId id) { observers_.erase(id); }

}  // namespace platform
