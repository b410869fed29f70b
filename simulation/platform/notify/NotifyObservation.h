// One observation of a name on a Darwin notify centre, owned by whoever holds it: the
// registration ends when the object goes or is reset. Made by DarwinNotifyCenter::observe.
//
// Move-only. It refers to its centre weakly, so a centre replaced or destroyed first leaves the
// observation inert: ending it then does nothing, and it never touches another centre (ids are
// unique in the process, whichever centre handed them out).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace platform {

class DarwinNotifyCenter;

class NotifyObservation {
 public:
  NotifyObservation() = default;
  NotifyObservation(NotifyObservation&& other) noexcept;
  NotifyObservation& operator=(NotifyObservation&& other) noexcept;
  NotifyObservation(const NotifyObservation&) = delete;
  NotifyObservation& operator=(const NotifyObservation&) = delete;
  ~NotifyObservation() { reset(); }

  // Made, not ended, and its centre still there.
  bool active() const { return id_ != 0 && !center_.expired(); }
  std::uint64_t id() const { return id_; }
  // Why it receives nothing: the centre's registrationError, or that the centre has gone. Empty
  // while it receives, and for an observation that was never made or has been ended.
  std::string registrationError() const;
  // Ends the registration now (once; nothing when the centre has gone).
  void reset();

 private:
  friend class DarwinNotifyCenter;
  NotifyObservation(std::weak_ptr<DarwinNotifyCenter> center, std::uint64_t id)
      : center_(std::move(center)), id_(id) {}

  std::weak_ptr<DarwinNotifyCenter> center_;
  std::uint64_t id_ = 0;
};

}  // namespace platform
