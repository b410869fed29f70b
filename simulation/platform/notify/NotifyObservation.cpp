/*
 * Ends a registration exactly once, whichever object holds it last. A move leaves the source with
 * id 0, and that id makes its later reset or destruction do nothing to the centre.
 */
#include "platform/notify/NotifyObservation.h"

#include "platform/notify/DarwinNotifyCenter.h"

namespace platform {

NotifyObservation::NotifyObservation(NotifyObservation&& other) noexcept
    : center_(std::move(other.center_)), id_(std::exchange(other.id_, 0)) {}

NotifyObservation& NotifyObservation::operator=(NotifyObservation&& other) noexcept {
  if (this != &other) {
    // Ends the registration held until now, which would otherwise stay on its centre with no
    // owner.
    reset();
    center_ = std::move(other.center_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

std::string NotifyObservation::registrationError() const {
  if (id_ == 0) return {};
  auto center = center_.lock();
  return center ? center->registrationError(id_) : "its notify centre has gone";
}

void NotifyObservation::reset() {
  if (auto center = center_.lock(); center && id_ != 0) center->removeObserver(id_);
  center_.reset();
  id_ = 0;
}

}  // namespace platform
