#include "Reset.h"

#include "PreferencePaths.h"
#include "Signals.h"
#include "foundation/PropertyListFile.h"

namespace zephlo {

void resetSettings(const std::function<void()>& rebuild) {
  platform::removePropertyList(kPreferenceDomainPath);
  platform::removePropertyList(kBluetoothTrustListPath);
  if (rebuild) rebuild();
  postSignal(kChangeSignal);
}

}  // namespace zephlo
