#include "ZephloActivator/ZephloController.h"

#include "platform/foundation/NSData.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/Signals.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(ZephloController, NSObject, [](platform::ObjCClass&) {})

namespace {
// The class's load: one listener, kept by Activator for the life of the process.
const bool registered = platform::atLoad([] {
  LAActivator::sharedInstance().registerListener(ZephloController::class_().createInstance(),
                                                 std::string(kZephloListenerName));
});
}  // namespace

void ZephloController::activatorReceiveEvent(LAActivator&, LAEvent& event) {
  postSignal(kBannerRequest);
  event.setHandled(true);
}

std::optional<std::string> ZephloController::activatorRequiresLocalizedTitleForListenerName(
    LAActivator&, std::string_view) {
  return "Zephlo";
}

std::optional<std::string> ZephloController::activatorRequiresLocalizedDescriptionForListenerName(
    LAActivator&, std::string_view) {
  return "Zephlo show banner";
}

std::optional<std::string> ZephloController::activatorRequiresSmallIconDataForListenerNameScale(
    LAActivator&, std::string_view, double* scale) {
  const double s = scale ? *scale : 0;
  const char* path = s == 1.0   ? "/Library/PreferenceBundles/ZephloSettings.bundle/icon.png"
                     : s == 2.0 ? "/Library/PreferenceBundles/ZephloSettings.bundle/icon@2x.png"
                                : "/Library/PreferenceBundles/ZephloSettings.bundle/icon@3x.png";
  return NSData::dataWithContentsOfFile(path);
}
