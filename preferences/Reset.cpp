#include "Reset.h"

#include "PreferencePaths.h"
#include "foundation/DeviceRoot.h"
#include "foundation/FileLock.h"
#include "foundation/NSFileManager.h"

namespace zephlo {

void removeSettingsFiles() {
  auto& files = platform::NSFileManager::defaultManager();
  for (auto path : {kPreferenceDomainPath, kBluetoothTrustListPath}) {
    // Under the writers' lock, so that a write in progress can't bring the file back.
    platform::FileLock lock(platform::devicePath(path));
    files.removeItemAtPath(path);
  }
}

}  // namespace zephlo
