// The event dispatcher's side: listeners registered by name, events handed to them, and what
// the dispatcher asks of a listener (title, description, small icon).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/NSObject.h"

class LAActivator;

class LAEvent : public NSObject {
  PLATFORM_OBJC_CLASS(LAEvent)
 public:
  bool isHandled() const { return handled_; }
  void setHandled(bool handled) { handled_ = handled; }

 private:
  bool handled_ = false;
};

class LAListener {
 public:
  virtual ~LAListener() = default;
  virtual void activatorReceiveEvent(LAActivator& activator, LAEvent& event) = 0;
  virtual std::optional<std::string> activatorRequiresLocalizedTitleForListenerName(
      LAActivator&, std::string_view) {
    return std::nullopt;
  }
  virtual std::optional<std::string> activatorRequiresLocalizedDescriptionForListenerName(
      LAActivator&, std::string_view) {
    return std::nullopt;
  }
  // The icon's bytes for the scale behind the pointer; nullopt (nil) for none.
  virtual std::optional<std::string> activatorRequiresSmallIconDataForListenerNameScale(
      LAActivator&, std::string_view, double*) {
    return std::nullopt;
  }
};

class LAActivator {
 public:
  static LAActivator& sharedInstance();
  // Keeps the listener for the life of the process.
  void registerListener(const std::shared_ptr<NSObject>& listener, std::string name);
  LAListener* listenerForName(std::string_view name) const;

 private:
  std::map<std::string, std::shared_ptr<NSObject>, std::less<>> listeners_;
};
