#include "prefrules/Reset.h"

#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/Signals.h"

namespace zephlo {

void resetSettings(const std::function<void()>& rebuild) {
  platform::removePropertyList(kPreferenceDomainPath);
  platform::removePropertyList(kBluetoothTrustListPath);
  if (rebuild) rebuild();
  postSignal(kChangeSignal);
}

}  // namespace zephlo
