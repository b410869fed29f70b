#include "prefrules/Reset.h"

#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/Signals.h"

namespace zephlo {

void resetSettings(const std::function<void()>& rebuild) {
  // A failure is told by each removal's effect line; the other removal and the signal go ahead.
  (void)platform::removePropertyList(kPreferenceDomainPath);
  (void)platform::removePropertyList(kBluetoothTrustListPath);
  if (rebuild) rebuild();
  postSignal(kChangeSignal);
}

}  // namespace zephlo
