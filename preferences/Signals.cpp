#include "preferences/Signals.h"

#include <utility>

namespace zephlo {

void postSignal(std::string_view name) {
  CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), name, nullptr,
                                       nullptr, true);
}

SignalSubscription::SignalSubscription(std::string_view name, std::function<void()> onSignal)
    : center_(&platform::darwinNotifyCenter()) {
  id_ = center_->addObserver(name,
                             [onSignal = std::move(onSignal)](std::string_view) { onSignal(); });
}

SignalSubscription::SignalSubscription(SignalSubscription&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0)) {}

SignalSubscription& SignalSubscription::operator=(SignalSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    center_ = std::exchange(other.center_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

SignalSubscription::~SignalSubscription() { reset(); }

void SignalSubscription::reset() {
  // The centre may have been replaced meanwhile; only the one we registered with knows the id.
  if (center_ && center_ == &platform::darwinNotifyCenter()) center_->removeObserver(id_);
  center_ = nullptr;
  id_ = 0;
}

}  // namespace zephlo
