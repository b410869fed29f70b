#include "Reset.h"

#include "PreferencePaths.h"
#include "Signals.h"
#include "foundation/DeviceRoot.h"
#include "foundation/FileLock.h"
#include "foundation/NSFileManager.h"

namespace zephlo {

void resetSettings(const std::function<void()>& rebuild) {
  auto& files = platform::NSFileManager::defaultManager();
  for (auto path : {kPreferenceDomainPath, kBluetoothTrustListPath}) {
    // Under the writers' lock, so that a write in progress can't bring the file back.
    platform::FileLock lock(platform::devicePath(path));
    files.removeItemAtPath(path);
  }
  if (rebuild) rebuild();
  postSignal(kChangeSignal);
}

}  // namespace zephlo
