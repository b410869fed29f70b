// Posting and observing the four signals (SignalNames.h) on the process's Darwin notify centre.
//
// Posts are bare names with no object and no user information, delivered immediately; nothing
// comes back. Observers run on the main run loop.
#pragma once

#include <functional>
#include <string_view>

#include "platform/notify/DarwinNotifyCenter.h"
#include "preferences/SignalNames.h"

namespace zephlo {

void postSignal(std::string_view name);

// An observation that ends with the object that holds it.
class SignalSubscription {
 public:
  SignalSubscription() = default;
  SignalSubscription(std::string_view name, std::function<void()> onSignal);
  SignalSubscription(SignalSubscription&& other) noexcept;
  SignalSubscription& operator=(SignalSubscription&& other) noexcept;
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;
  ~SignalSubscription();

  bool active() const { return center_ != nullptr; }
  void reset();

 private:
  platform::DarwinNotifyCenter* center_ = nullptr;
  platform::DarwinNotifyCenter::ObserverId id_ = 0;
};

}  // namespace zephlo
