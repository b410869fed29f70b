// The Activator listener: every event it receives asks the service for a banner, whatever the
// settings say, and is marked handled. Registered once, when the library loads.
#pragma once

#include "platform/activator/LAActivator.h"
#include "platform/runtime/NSObject.h"

namespace zephlo {
inline constexpr std::string_view kZephloListenerName = "com.tavrin.zephloxactivator";
}  // namespace zephlo

class ZephloController : public NSObject, public LAListener {
  PLATFORM_OBJC_CLASS(ZephloController)
 public:
  void activatorReceiveEvent(LAActivator& activator, LAEvent& event) override;
  std::optional<std::string> activatorRequiresLocalizedTitleForListenerName(
      LAActivator& activator, std::string_view listenerName) override;
  std::optional<std::string> activatorRequiresLocalizedDescriptionForListenerName(
      LAActivator& activator, std::string_view listenerName) override;
  std::optional<std::string> activatorRequiresSmallIconDataForListenerNameScale(
      LAActivator& activator, std::string_view listenerName, double* scale) override;
};
