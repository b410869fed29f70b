// What the dispatcher asks of a listener: to receive an event, and its title, description and
// small icon.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class LAActivator;
class LAEvent;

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
